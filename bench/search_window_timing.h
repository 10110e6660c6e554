#pragma once

#include <QByteArray>
#include <QString>
#include <memory>
#include <string>

class QTemporaryDir;
class TForm1;

namespace search_bench {

// The program's own window started on one database and its search index, as the program starts
// on what it carries (both as its resources), for timing the Search button's handler.
class SearchWindow {
  public:
    // Writes the pair as a resource bundle in `folder` and registers it; the window's runtime
    // folder is there too. Exits naming the cause when the window did not take the index.
    SearchWindow(const QString& folder, const std::string& database, const std::string& index);
    ~SearchWindow();
    SearchWindow(const SearchWindow&) = delete;
    SearchWindow& operator=(const SearchWindow&) = delete;

    struct Times {
        double click = 0;    // the handler, from the click to its return
        double toCount = 0;  // from the click until panel 0 holds the count (and a no-match
                             // message is about to show): the search the user waits for
        double count = 0;    // the count of other names alone, as the handler makes it
        int extraRows = 0;
        bool hintShown = false;  // panel 1 says that count
    };
    // One click of 搜索 on the keyword, then, with its rows still those shown, the other names'
    // count once more as the handler makes it. A message box it shows is answered at once.
    Times search(const std::string& keyword);

  private:
    QString bundle_;
    std::unique_ptr<TForm1> form_;
};

}  // namespace search_bench
