#pragma once

#include <QHeaderView>

// The grid's header, measured in the grid's own face. The toolkit measures every section in
// bold in case it is highlighted; ours never are, and measuring in bold would load a bold face
// that nothing on screen uses. The rows' header is a strip of fixed width whose sections all
// have the default height: nothing it shows sizes it, so its sections are not measured at all
// (the toolkit would measure two hundred of them at each listing).
class GridHeader : public QHeaderView {
  public:
    using QHeaderView::QHeaderView;

  protected:
    QSize sectionSizeFromContents(int logicalIndex) const override;
};
