// Checks a tk-replay listing against the URLs tk-gen-capture wrote:
//   tk-check-urls [--column N] [--show K] [--goals] truth.txt listing.txt
// Prints per kind of URL the share listed exactly and the listed URLs never
// written; with --goals exits 1 when a goal is not met.

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <string>

#include "UrlCoverage.h"

int main(int argc, char** argv) {
  int column = 1;
  size_t show = 5;
  bool goals = false;
  std::string files[2];
  int nfiles = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto number = [&](auto& v) {
      if (i + 1 < argc) {
        const std::string t = argv[++i];
        std::from_chars(t.data(), t.data() + t.size(), v);
      }
    };
    if (a == "--column") {
      number(column);
    } else if (a == "--show") {
      number(show);
    } else if (a == "--goals") {
      goals = true;
    } else if (nfiles < 2) {
      files[nfiles++] = a;
    }
  }
  if (nfiles != 2 || column < 1) {
    std::fputs("usage: tk-check-urls [--column N] [--show K] [--goals] truth.txt listing.txt\n",
               stderr);
    return 2;
  }
  std::ifstream truth(files[0]);
  std::ifstream listing(files[1]);
  if (!truth || !listing) {
    std::fprintf(stderr, "tk-check-urls: cannot read %s\n", (!truth ? files[0] : files[1]).c_str());
    return 2;
  }
  coverage::Report r = coverage::Compare(truth, listing, column);
  for (int k = 0; k < coverage::kKinds; ++k) {
    std::printf("%-9s written %7zu  listed exactly %7zu  %6.2f%%\n", coverage::kKindNames[k],
                r.written[k], r.Found(k), r.Share(k));
    std::sort(r.missing[k].begin(), r.missing[k].end());
    for (size_t i = 0; i < std::min(show, r.missing[k].size()); ++i)
      std::printf("    missing: %s\n", r.missing[k][i].c_str());
  }
  std::printf("listed    %7zu distinct, not written by the generator: %zu\n", r.listed,
              r.extra.size());
  std::sort(r.extra.begin(), r.extra.end());
  for (size_t i = 0; i < std::min(show, r.extra.size()); ++i)
    std::printf("    not written: %s\n", r.extra[i].c_str());
  if (goals) std::printf("goals %s\n", r.GoalsMet() ? "met" : "NOT met");
  return goals && !r.GoalsMet() ? 1 : 0;
}
