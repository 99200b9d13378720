#pragma once
// A main window started in a private program folder whose ConfigDir.ini points
// the settings folder into the same temporary tree. Message boxes, browser
// hand-offs and start-up steps are recorded instead of shown.

#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTableView>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "app/MainForm.h"
#include "app/ResultTableModel.h"

namespace apptest {

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

// Processes events until done() or the time is up; true when done. The limit
// only ends a wait that failed: it is generous, so a loaded machine still passes.
inline bool WaitFor(const std::function<bool()>& done, int ms = 15000) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

class FormFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(tmp_.isValid());
    root_ = tmp_.path().toStdString();
    program_ = root_ + "/program/";
    settings_ = root_ + "/settings/";
    std::filesystem::create_directories(program_);
    WriteFile(program_ + "ConfigDir.ini", "CONFIGDIR=" + settings_ + "\n");
  }

  void TearDown() override {
    if (form_) {
      form_->Searches().StartSniffTimer().stop();
      form_.reset();
    }
  }

  void MakeForm() {
    form_ = std::make_unique<TMainForm>(program_);
    form_->SetMessageSink([this](const std::string& text, const std::string& caption) {
      messages_.emplace_back(text, caption);
    });
    form_->SetUrlOpener([this](const QUrl& url) {
      opened_.push_back(url);
      return true;
    });
    // No test reaches the device-firm library: it would fetch the URLs.
    form_->Quavio().SetUrlTestFunction([this](const std::string& url) {
      std::lock_guard<std::mutex> lock(testedLock_);
      tested_.push_back(url);
      return testCode_.load();
    });
    // A search that detects the adapter fetches its test page here, never
    // beyond this computer.
    form_->Options().EditAutoDetectURL->setText(QStringLiteral("http://127.0.0.1:9/search"));
    form_->SetStepRecorder([this](const std::string& step) {
      steps_.push_back(step);
      if (onStep_) onStep_(step);
    });
  }

  // The start-up of the program entry, without showing the window.
  int Start() {
    if (!form_) MakeForm();
    form_->SetupLanguages();
    form_->StartupIdentity();
    const int rc = form_->StartupInitialise({});
    form_->Searches().StartSniffTimer().stop();  // tests start searches themselves
    return rc;
  }

  // Adds one hit as the URL finder would report it.
  bool AddHit(const std::string& url, const std::string& protocol = "http .mp3 stream",
              int64_t start = 10) {
    return form_->Searches().AddResultEntry(url, WorkingDir() + "/PacketFile1.dat", start,
                                            start + static_cast<int64_t>(url.size()), protocol,
                                            true, TDateTime::Now(), "127.0.0.1", false);
  }
  void ShowAll() {
    form_->SearchPane().FilterComboBox->setCurrentIndex(0);
    emit form_->SearchPane().FilterComboBox->activated(0);
  }
  void SelectRow(int viewRow) {
    form_->ResultsPane().Model()->FlushPendingRows();
    form_->ResultsPane().Grid()->selectRow(viewRow);
  }

  std::string SettingsFile() const { return settings_ + "Settings.ini"; }
  std::string WorkingDir() const { return settings_ + "workingdir"; }

  QTemporaryDir tmp_;
  std::string root_, program_, settings_;
  std::unique_ptr<TMainForm> form_;
  std::vector<std::pair<std::string, std::string>> messages_;
  std::vector<QUrl> opened_;
  std::vector<std::string> steps_;
  // What the fake URL test was asked, and what it answers.
  std::mutex testedLock_;
  std::vector<std::string> tested_;
  std::atomic<int> testCode_{0};
  std::vector<std::string> Tested() {
    std::lock_guard<std::mutex> lock(testedLock_);
    return tested_;
  }
  std::function<void(const std::string&)> onStep_;
};

}  // namespace apptest
