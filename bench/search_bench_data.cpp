#include "search_bench_data.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "db/statement.h"

namespace search_bench {
namespace {

void exec(sqlite3* db, const std::string& sql) {
    char* error = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        std::fprintf(stderr, "%s\n", error ? error : "failed");
        std::exit(1);
    }
}

std::u32string codePoints(const unsigned char* p) {
    std::u32string out;
    while (p && *p) {
        char32_t c = *p++;
        if (c >= 0xE0)
            c = ((c & 0x0F) << 12) | ((p[0] & 0x3F) << 6) | (p[1] & 0x3F), p += 2;
        else if (c >= 0xC0)
            c = ((c & 0x1F) << 6) | (p[0] & 0x3F), p += 1;
        out += c;
    }
    return out;
}

std::string utf8(const std::u32string& chars) {
    std::string out;
    for (char32_t c : chars) {
        if (c < 0x80)
            out += static_cast<char>(c);
        else if (c < 0x800)
            out += {static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F))};
        else
            out +=
                {static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
                 static_cast<char>(0x80 | (c & 0x3F))};
    }
    return out;
}

}  // namespace

std::vector<Keyword> keywords(sqlite3* db) {
    std::vector<Keyword> list = {{"one", "汤"},
                                 {"one", "芪"},
                                 {"two", "桂枝"},
                                 {"two", "黄芪"},
                                 {"four", "当归芍药"},
                                 {"four", "四君子汤"},
                                 {"ascii", "a"},
                                 {"terms", "黄芪 当归"},
                                 {"terms", "桂枝 芍药 甘草"},
                                 {"traditional", "當歸"},
                                 {"traditional", "黃芪建中湯"},
                                 {"none", "没有此方"},
                                 {"dense", "末每服三"},
                                 {"dense", "盏入生姜半分"},
                                 {"dense", "各一两）"},
                                 {"everywhere", "来源】《普济"},
                                 {"everywhere", "】《普济方》"},
                                 {"alias", "瓜蒌"},
                                 {"alias", "苏合香丸"},
                                 {"wildcard", "%"},
                                 {"wildcard", "桂_汤"},
                                 {"wildcard", "黄%汤"}};
    std::mt19937 random(20261218);
    db::Statement count(db, "SELECT count(*) FROM data");
    count.step();
    const int rows = sqlite3_column_int(count.get(), 0);
    db::Statement text(db, "SELECT 内容 FROM data WHERE 编号 = ?1");
    for (int length : {1, 2, 4, 6}) {
        for (int n = 0; n < 3; ++n) {
            text.reset();
            text.bindInt64(1, 1 + static_cast<long long>(random() % rows));
            if (!text.step()) continue;
            const std::u32string chars = codePoints(sqlite3_column_text(text.get(), 0));
            if (chars.size() < 8) continue;
            const std::size_t at = random() % (chars.size() - length);
            list.push_back({"random" + std::to_string(length), utf8(chars.substr(at, length))});
        }
    }
    return list;
}

void makeDatabase(const std::string& source, const std::string& path, int rows) {
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    exec(db,
         "PRAGMA page_size = 65536; PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF;"
         "CREATE TABLE data (编号 INTEGER PRIMARY KEY, 标题 TEXT(255), 内容 TEXT);");
    char* attach = sqlite3_mprintf("ATTACH %Q AS source", source.c_str());
    exec(db, attach);
    sqlite3_free(attach);
    exec(db,
         "INSERT INTO data SELECT copy * (SELECT max(编号) FROM source.data) + 编号,"
         " CASE copy WHEN 0 THEN 标题 ELSE 标题 || '之' || copy END, 内容"
         " FROM (WITH RECURSIVE c(copy) AS (SELECT 0 UNION ALL SELECT copy + 1 FROM c LIMIT 20)"
         " SELECT copy FROM c), source.data ORDER BY copy, 编号 LIMIT " +
             std::to_string(rows));
    exec(db, "DETACH source");
    sqlite3_close(db);
}

double percentile(std::vector<double> samples, double p) {
    std::sort(samples.begin(), samples.end());
    const std::size_t at =
        std::min(samples.size() - 1, static_cast<std::size_t>(p * samples.size()));
    return samples[at];
}

double timed(const std::function<void()>& run) {
    const auto start = std::chrono::steady_clock::now();
    run();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

}  // namespace search_bench
