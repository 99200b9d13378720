/*
 * Test doubles that record what the results pipeline does. FakeRows keeps the appended entries'
 * addresses in row order, each with a cells slot that FillRow overwrites, and counts BeginUpdate
 * calls. FakeResultsHost counts each host callback and keeps the shown messages and the title row
 * counts. When given a store, its discard tick also turns on discarding filtered URLs and
 * refilters every entry.
 */
#pragma once
// A results table and window that record what the pipeline does to them.

#include <cstdint>
#include <string>
#include <vector>

#include "results/ResultList.h"

class FakeRows : public ResultRows {
 public:
  // Holds addresses only, so the entries must outlive the fake.
  std::vector<const TResultEntry*> rows;
  std::vector<ResultCells> cells;
  int updates = 0;
  bool inUpdate = false;

  void BeginUpdate() override {
    inUpdate = true;
    ++updates;
  }
  void EndUpdate() override { inUpdate = false; }
  void RemoveAllRows() override {
    rows.clear();
    cells.clear();
  }
  // Returns the new zero-based row index, which equals RowCount() minus one right after the
  // append, and gives the row an empty cells slot.
  int64_t AppendRow(const TResultEntry& entry) override {
    rows.push_back(&entry);
    cells.emplace_back();
    return static_cast<int64_t>(rows.size()) - 1;
  }
  int64_t RowCount() const override { return static_cast<int64_t>(rows.size()); }
  void FillRow(int64_t row, const ResultCells& c) override {
    // at() throws for a row that was never appended instead of writing past the end.
    cells.at(static_cast<size_t>(row)) = c;
  }
  std::vector<std::string> Urls() const {
    std::vector<std::string> out;
    for (const auto& c : cells) out.push_back(c.Url);
    return out;
  }
};

class FakeResultsHost : public ResultsHost {
 public:
  ResultStore* store = nullptr;  // for the tick of "Discard Filtered URLs"
  int stops = 0;
  std::vector<std::string> messages;
  int discardTicks = 0;
  std::vector<int64_t> titles;
  int clearButtonOn = 0;
  int clearButtonOff = 0;
  int pauses = 0;
  int resumes = 0;

  void WantStopSearching() override { ++stops; }
  void ShowMessage(const std::string& text) override { messages.push_back(text); }
  // With no store set, the tick is only counted. With one set, it turns DiscardFiltered on and
  // refilters all entries.
  void TickDiscardFiltered() override {
    ++discardTicks;
    if (store) {
      FilterOptions o = store->Options();
      o.DiscardFiltered = true;
      store->SetOptions(o);
      store->RefilterAllEntries();
    }
  }
  void SetTitleRowCount(int64_t rows) override { titles.push_back(rows); }
  void UpdateClearButton(bool hasEntries) override {
    // Counts calls for each state instead of keeping only the last one.
    ++(hasEntries ? clearButtonOn : clearButtonOff);
  }
  void PauseUrlTester() override { ++pauses; }
  void ResumeUrlTester() override { ++resumes; }
};
