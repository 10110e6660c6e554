// Prints N random records of the built database beside the source lines they were read from:
//   review_records <remedies.sqlite> [N] [seed]
// (the builder leaves <remedies.sqlite>.sources beside the database).
#include <sqlite3.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Source {
    std::string file;
    int first = 0;
    int last = 0;
};

std::vector<std::string> linesOf(const std::string& file) {
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <remedies.sqlite> [N] [seed]\n", argv[0]);
        return 2;
    }
    const std::string database = argv[1];
    const int count = argc > 2 ? std::stoi(argv[2]) : 10;
    const unsigned seed = argc > 3 ? static_cast<unsigned>(std::stoul(argv[3])) : std::random_device{}();

    std::map<long long, Source> sources;
    std::ifstream in(database + ".sources");
    if (!in) {
        std::fprintf(stderr, "cannot read %s.sources\n", database.c_str());
        return 1;
    }
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        long long number = 0;
        Source source;
        fields >> number;
        fields.ignore();
        std::getline(fields, source.file, '\t');
        fields >> source.first >> source.last;
        sources[number] = source;
    }

    sqlite3* db = nullptr;
    if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "%s: %s\n", database.c_str(), sqlite3_errmsg(db));
        return 1;
    }
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, "Select 标题, 内容 from data where 编号 = ?1", -1, &stmt, nullptr);
    std::mt19937_64 random(seed);
    std::uniform_int_distribution<long long> pick(1, static_cast<long long>(sources.size()));
    std::printf("seed %u\n", seed);
    for (int i = 0; i < count; ++i) {
        const long long number = pick(random);
        sqlite3_bind_int64(stmt, 1, number);
        if (sqlite3_step(stmt) == SQLITE_ROW) {
            const Source& source = sources[number];
            std::printf("\n=== %lld %s\n%s\n--- %s:%d-%d\n", number, sqlite3_column_text(stmt, 0),
                        sqlite3_column_text(stmt, 1), source.file.c_str(), source.first, source.last);
            const std::vector<std::string> lines = linesOf(source.file);
            for (int n = source.first; n <= source.last && n <= static_cast<int>(lines.size()); ++n)
                std::printf("  %s\n", lines[n - 1].c_str());
        }
        sqlite3_reset(stmt);
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return 0;
}
