#include "grid_header.h"

#include <QStyleOptionHeader>

QSize GridHeader::sectionSizeFromContents(int logicalIndex) const {
    if (orientation() == Qt::Vertical) return {minimumWidth(), defaultSectionSize()};
    QStyleOptionHeader option;
    initStyleOption(&option);
    option.section = logicalIndex;
    if (model())
        option.text = model()->headerData(logicalIndex, orientation(), Qt::DisplayRole).toString();
    option.fontMetrics = fontMetrics();
    return style()->sizeFromContents(QStyle::CT_HeaderSection, &option, QSize(), this);
}
