#pragma once

#include <map>
#include <string>

namespace remedies {

// Traditional to simplified: OpenCC's t2s, then our reviewed table of the variant and
// mistranscribed forms that t2s leaves (variants.tsv: from, to, and a source line showing it).
class Simplifier {
public:
    Simplifier(const std::string& variantTable);
    ~Simplifier();
    Simplifier(const Simplifier&) = delete;
    Simplifier& operator=(const Simplifier&) = delete;

    std::string operator()(const std::string& text) const;

private:
    void* opencc_;
    std::map<std::string, std::string> variants_;
};

}  // namespace remedies
