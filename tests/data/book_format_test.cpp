#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "book_catalogue.h"
#include "mandoku_text.h"

namespace fs = std::filesystem;

namespace {

// Every kind of broken markup is an error that names the file and the line.
TEST(BookFormat, BrokenMarkupNamesTheFileAndLine) {
    const struct {
        const char* text;
        int line;
    } cases[] = {
        {"甲乙丸¶\n　　甘草(一/兩¶\n　右爲末¶\n乙丸¶\n丙丸¶\n丁丸¶\n戊丸¶\n己丸¶\n",
         2},                                                      // a note that never closes
        {"甲乙丸¶\n　　甘草(一/兩)¶\n", 0},                       // fine
        {"甲乙丸¶\n　　&KR12;甘草¶\n", 2},                        // a code without its ';'
        {"甲乙丸¶\n　　甘草)¶\n", 2},                             // closes no note
        {"甲乙丸¶\n　　甘草((一/兩))¶\n", 2},                     // a note inside a note
        {"甲乙丸¶\n　　甘草(一/兩)", 2},                          // the file is cut short
        {"甲乙丸¶\n　　甘\xe8\x8d", 2},                           // not UTF-8
        {"甲乙丸¶\n　　甘草(一/兩¶\n", 2},                        // open at the end
        {"#+PROPERTY: JUAN 37777777777777777777\n甲乙丸¶\n", 1},  // no such juan
    };
    for (const auto& c : cases) {
        if (c.line == 0) {
            EXPECT_NO_THROW(remedies::parseJuan(c.text, "book.txt")) << c.text;
            continue;
        }
        try {
            remedies::parseJuan(c.text, "book.txt");
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const remedies::BookFormatError& error) {
            EXPECT_EQ(
                std::string(error.what()).rfind("book.txt:" + std::to_string(c.line) + ": ", 0), 0u)
                << error.what();
        }
    }
}

// A juan is cited as the book names it: by its figure, or as 上, 中 or 下 where its title says so.
TEST(BookFormat, CitesEachJuanAsTheBookNamesIt) {
    const struct {
        const char* text;
        const char* label;
    } cases[] = {
        {"#+PROPERTY: JUAN 12\n甲乙方卷十二¶\n", "卷十二"},
        {"#+PROPERTY: JUAN 105\n甲乙方卷一百五¶\n", "卷一百〇五"},
        {"#+PROPERTY: JUAN 3\n<pb:X_1a>¶\n甲乙方卷之下¶\n", "卷下"},
        {"#+PROPERTY: JUAN 1\n甲乙方卷之上¶\n", "卷上"},
        {"#+PROPERTY: JUAN 9\n甲乙方卷第十¶\n", "卷十"},  // two juan in one file before it
        {"#+PROPERTY: JUAN 2\n甲乙方卷二¶\n論曰卷之下¶\n", "卷二"},  // only the juan's title
    };
    for (const auto& c : cases)
        EXPECT_EQ(remedies::parseJuan(c.text, "book.txt").label, c.label) << c.text;
}

// The builder itself: a malformed book is a build error naming it, never a database.
TEST(BookFormat, TheBuildStopsAtABrokenBook) {
    const fs::path folder =
        fs::temp_directory_path() / ("ombrelin-books-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    for (const remedies::Book& book : remedies::kBooks) {
        fs::create_directories(folder / book.id);
        std::ofstream(folder / book.id / (std::string(book.id) + "_001.txt"))
            << "#+PROPERTY: JUAN 1\n甲乙丸　治頭痛¶\n　　川芎(一/兩)¶\n　右爲末¶\n";
    }
    const std::string broken = std::string(remedies::kBooks[2].id) + "_001.txt";
    std::ofstream(folder / remedies::kBooks[2].id / broken)
        << "#+PROPERTY: JUAN 1\n甲乙丸¶\n　　川芎&KR1;¶\n";
    const fs::path output = folder / "out.sqlite";
    const std::string command = std::string(BUILD_DATABASE) + " " + folder.string() + " " +
                                DATA_TABLES + " " + output.string() + " >/dev/null 2>" +
                                (folder / "errors").string();
    EXPECT_NE(std::system(command.c_str()), 0);
    std::ifstream errors(folder / "errors");
    const std::string message((std::istreambuf_iterator<char>(errors)),
                              std::istreambuf_iterator<char>());
    EXPECT_NE(message.find(broken + ":3: "), std::string::npos) << message;
    EXPECT_FALSE(fs::exists(output));
    fs::remove_all(folder);
}

}  // namespace
