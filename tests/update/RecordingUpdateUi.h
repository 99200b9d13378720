/*
 * Stands in for the update UI by appending one Call per Show method, in call order, to the public
 * calls vector. Fields a method does not receive stay empty, so tests can compare whole records.
 */
#pragma once
// An update UI that records what the check would show.

#include <string>
#include <vector>

#include "update/BuiltInCheck.h"

class RecordingUpdateUi : public UpdateUi {
 public:
  struct Call {
    std::string kind;  // "up-to-date" or "whats-new"
    std::string title, text, headline, programPage, updaterPage;
  };
  void ShowUpToDate(const std::string& title, const std::string& text) override {
    calls.push_back({"up-to-date", title, text, "", "", ""});
  }
  void ShowWhatsNew(const std::string& programPage, const std::string& updaterPage,
                    const std::string& title, const std::string& headline,
                    const std::string& text) override {
    calls.push_back({"whats-new", title, text, headline, programPage, updaterPage});
  }
  std::vector<Call> calls;
};
