// Builds the search index of the remedy database:
//   build_search_index <database.sqlite> <index output>
// and reports its size against the texts it indexes, and how long it took.
#include <chrono>
#include <cstdio>
#include <exception>
#include <fstream>

#include "db/ngram_index.h"
#include "db/ngram_index_file.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <database.sqlite> <index output>\n", argv[0]);
        return 2;
    }
    try {
        const auto start = std::chrono::steady_clock::now();
        const std::string index =
            db::indexDatabaseFile(argv[1], {"data", "编号", {"标题", "内容"}});
        std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
        out.write(index.data(), static_cast<std::streamsize>(index.size()));
        out.close();
        if (!out) throw std::runtime_error(std::string("cannot write ") + argv[2]);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const db::NgramIndex read(std::as_bytes(std::span(index.data(), index.size())));
        std::printf("search index: %u rows, %zu bytes, built in %.2f s\n", read.rowCount(),
                    index.size(), seconds);
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "build_search_index: %s\n", failure.what());
        return 1;
    }
}
