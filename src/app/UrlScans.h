#pragma once
// Scans that the user starts by hand besides sniffing: the page-scan row
// (download a page and scan it, or open it in the browser while sniffing),
// the file search with its options window, and files and folders dropped on
// the window. Work that arrives while a search runs waits for it to end.

#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/FileSearchForm.h"
#include "app/SettingKeys.h"
#include "app/StatusLine.h"
#include "app/WindowArea.h"
#include "search/FileSearch.h"

class PageDownloader;
class QAction;
class QCheckBox;
class QMimeData;
class SearchController;
class SearchPanel;

// What the scans ask of the window.
class UrlScansHost : public WindowAreaHost {
 public:
  virtual void SetStatusText(const std::string& text) = 0;
  virtual void SetStatusText(const std::string& text, StatusContext context) = 0;
  virtual void Message(const std::string& text, const std::string& caption) = 0;
  virtual void ShowSelectEntryNotice() = 0;
  virtual const std::string& WorkingDirectoryPath() const = 0;
  virtual SearchController& Searches() = 0;
};

class UrlScans : public QObject, private FileSearchHost, private FileSearchFormHost {
 public:
  // Runs the options window; true when the user chose "&Search Files".
  using FormRunner = std::function<bool(TFileSearchForm& form)>;

  UrlScans(UrlScansHost& host, QWidget* window);
  ~UrlScans() override;

  // Hands in the controls the scans drive: the page-scan row, the menu item
  // "Perform a URL Search on &Files", the panel files are dropped on and the
  // hidden Enter-key option.
  void Attach(SearchPanel& panel, QAction* fileSearchItem, QWidget* dropTarget,
              QCheckBox* manualBrowser);
  SettingKeyList SettingKeys() { return form_->SettingKeys(); }
  std::string TimeFilterText() const { return form_->TimeFilterText(); }
  std::string SizeFilterText() const { return form_->SizeFilterText(); }
  TFileSearchForm& FileSearchWindow() { return *form_; }
  void SetFormRunner(FormRunner runner) { formRunner_ = std::move(runner); }

  void ButtonDownloadWebpageClick();
  void ButtonOpenUrlBrowserClick();
  // Enter in the address box.
  void WebAddressEditEnter();
  void FileSearchTool1Click();
  // Scans paths (dropped), or the folder list when paths is empty.
  void SearchFiles(std::vector<std::string> paths);
  void DropFiles(const std::vector<std::string>& paths);
  // The local files of dropped data, as paths on disk.
  static std::vector<std::string> DroppedPaths(const QMimeData& data);
  // The downloaded page's file.
  std::string PageFile() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void DownloadDone(uint64_t id, bool ok, const std::string& pageUrl);

  // FileSearchHost.
  void SetStatusText(const std::string& text) override { host_.SetStatusText(text); }
  void ShowSummary(const std::string& text) override {
    host_.SetStatusText(text, StatusContext::Processed);
  }
  void ShowNotice(const std::string& text, const std::string& caption) override {
    host_.Message(text, caption);
  }
  std::string AlsoFindKeywords() override;
  int32_t SaveSubsequentCount() override;
  // FileSearchFormHost.
  void ShowSelectEntryNotice() override { host_.ShowSelectEntryNotice(); }
  void ChangeOptionFile() override;
  void ForgetLastSearchTime() override;
  void Guard(const char* where, const std::function<void()>& body) override {
    host_.Guard(where, body);
  }

  UrlScansHost& host_;
  TFileSearchForm* form_ = nullptr;
  SearchPanel* panel_ = nullptr;
  QCheckBox* manualBrowser_ = nullptr;
  QWidget* dropTarget_ = nullptr;
  FormRunner formRunner_;
  std::unique_ptr<PageDownloader> downloader_;
};
