/*
 * Starts URL and file scans from the search panel. It can download a web page to a working file
 * and scan it, open a URL through a capture search, search the folders chosen in a form, or search
 * files dropped on a widget. Work that needs the search engine first asks any running search to
 * stop, then is queued with RunWhenIdle. Download reports from PageDownloader are re-posted to
 * this object's thread, where stale ids are dropped. Attach stores the panel, checkbox and drop
 * target that the handlers and the event filter rely on.
 */
#include "app/UrlScans.h"

#include <QAction>
#include <QCheckBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QUrl>

#include "app/FormHelpers.h"
#include "app/SearchController.h"
#include "app/SearchPanel.h"
#include "foundation/Prjconst.h"
#include "search/PageDownload.h"

using namespace formkit;

namespace {

// Returns -1 for any character that is not a hex digit.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The path of a "file:" URI as bytes; empty when it is no local file.
std::string LocalPathOfUri(const std::string& uri) {
  constexpr std::string_view kScheme = "file://";
  if (uri.size() <= kScheme.size() || uri.compare(0, kScheme.size(), kScheme) != 0) return {};
  const size_t slash = uri.find('/', kScheme.size());
  if (slash == std::string::npos) return {};
  const std::string host = uri.substr(kScheme.size(), slash - kScheme.size());
  if (!host.empty() && host != "localhost") return {};
  std::string path;
  for (size_t i = slash; i < uri.size(); ++i) {
    // Escapes are decoded byte by byte: "%41" becomes 'A'. A '%' not followed by two hex digits,
    // as in a trailing "%2", is kept literally.
    const int hi = uri[i] == '%' && i + 2 < uri.size() ? HexValue(uri[i + 1]) : -1;
    const int lo = hi >= 0 ? HexValue(uri[i + 2]) : -1;
    if (lo >= 0) {
      path += static_cast<char>(hi * 16 + lo);
      i += 2;
    } else {
      path += uri[i];
    }
  }
  return path;
}

}  // namespace

UrlScans::UrlScans(UrlScansHost& host, QWidget* window) : QObject(window), host_(host) {
  form_ = new TFileSearchForm(*this, window);
  // The runner answers true only when the form is accepted.
  formRunner_ = [](TFileSearchForm& form) { return form.exec() == QDialog::Accepted; };
  downloader_ = std::make_unique<PageDownloader>(
      [this](uint64_t id, bool ok, const std::string&, const std::string& pageUrl) {
        // The call is queued with this as its context, so DownloadDone runs on this object's
        // thread, inside host_.Guard.
        QMetaObject::invokeMethod(
            this,
            [this, id, ok, pageUrl] {
              host_.Guard("acHTTPDone", [&] { DownloadDone(id, ok, pageUrl); });
            },
            Qt::QueuedConnection);
      });
}

UrlScans::~UrlScans() {
  // No transfer reports after this point.
  downloader_.reset();
  delete form_;
}

void UrlScans::Attach(SearchPanel& panel, QAction* fileSearchItem, QWidget* dropTarget,
                      QCheckBox* manualBrowser) {
  panel_ = &panel;
  manualBrowser_ = manualBrowser;
  dropTarget_ = dropTarget;
  panel.WebAddressEdit->setStatusTip(
      QStringLiteral("Specify a URL for manual downloading or external browsing."));
  ConnectGuarded(host_, panel.ButtonDownloadWebpage, &QPushButton::clicked, this,
                 "ButtonDownloadWebpageClick", [this] { ButtonDownloadWebpageClick(); });
  ConnectGuarded(host_, panel.ButtonOpenUrlBrowser, &QPushButton::clicked, this,
                 "ButtonOpenUrlBrowserClick", [this] { ButtonOpenUrlBrowserClick(); });
  ConnectGuarded(host_, panel.WebAddressEdit, &QLineEdit::returnPressed, this,
                 "WebAddressEditKeyPress", [this] { WebAddressEditEnter(); });
  ConnectGuarded(host_, fileSearchItem, &QAction::triggered, this, "FileSearchTool1Click",
                 [this] { FileSearchTool1Click(); });
  // The event filter installed here is what handles drags and drops on the target.
  dropTarget->setAcceptDrops(true);
  dropTarget->installEventFilter(this);
}

// The file name is fixed, so each download overwrites the page saved before it.
std::string UrlScans::PageFile() const { return host_.WorkingDirectoryPath() + "/webpage.htm"; }

void UrlScans::ButtonDownloadWebpageClick() {
  // This only asks a running search to stop; the download starts without waiting.
  host_.Searches().WantStopSearching();
  downloader_->Start(S(panel_->WebAddressEdit->text()), PageFile());
}

void UrlScans::DownloadDone(uint64_t id, bool ok, const std::string& pageUrl) {
  // A later download supersedes this one.
  if (!downloader_->IsCurrent(id)) return;
  if (!ok) {
    host_.SetStatusText(LoadMessage(Msg::SErrorDownloadingWe));
    return;
  }
  // The scan waits until the search engine is idle, and the id is checked again then, because
  // another download may have started during the wait.
  host_.Searches().RunWhenIdle([this, id, pageUrl] {
    if (!downloader_->IsCurrent(id)) return;
    SearchController& searches = host_.Searches();
    FileSearch(*this, searches.Search(), searches.Finder()).ScanPage(PageFile(), pageUrl);
  });
}

void UrlScans::ButtonOpenUrlBrowserClick() {
  SearchController& searches = host_.Searches();
  // The URL is stored first, so a capture that is already running picks it up.
  searches.SetUrlToOpenOnCapture(S(panel_->WebAddressEdit->text()));
  if (searches.Search().Sniffing) return;  // the running capture opens it
  searches.WantStopSearching();
  searches.RunWhenIdle([this] {
    // Sniffing is checked again when the callback runs, because a capture may have started in the
    // meantime.
    if (!host_.Searches().Search().Sniffing) host_.Searches().DoSniffSearch();
  });
}

void UrlScans::WebAddressEditEnter() {
  // A ticked manual-browser box means the URL is opened; a null or unticked box means the page is
  // downloaded.
  if (manualBrowser_ != nullptr && manualBrowser_->isChecked())
    ButtonOpenUrlBrowserClick();
  else
    ButtonDownloadWebpageClick();
}

void UrlScans::FileSearchTool1Click() {
  host_.Searches().WantStopSearching();
  // An empty path list tells SearchFiles to search the form's folders.
  if (formRunner_(*form_)) SearchFiles({});
}

void UrlScans::SearchFiles(std::vector<std::string> paths) {
  host_.Searches().RunWhenIdle([this, paths = std::move(paths)] {
    SearchController& searches = host_.Searches();
    FileSearch search(*this, searches.Search(), searches.Finder());
    if (paths.empty())
      search.SearchFolderList(form_->Folders());
    else
      search.SearchPaths(paths);
  });
}

void UrlScans::DropFiles(const std::vector<std::string>& paths) {
  if (paths.empty()) return;
  // Joined for the eye only: a name may hold "|".
  std::string joined;
  // For example, paths "a" and "b" give "a|b".
  for (const std::string& p : paths) joined += (joined.empty() ? "" : "|") + p;
  host_.SetStatusText(joined);
  SearchFiles(paths);
}

std::vector<std::string> UrlScans::DroppedPaths(const QMimeData& data) {
  std::vector<std::string> paths;
  const QString uriList = QStringLiteral("text/uri-list");
  // The raw uri-list is preferred. Only without it does the code fall back to urls(), with each
  // path converted by QFile::encodeName.
  if (data.hasFormat(uriList)) {
    // The raw list keeps names that are no UTF-8 as their bytes.
    const std::string list = data.data(uriList).toStdString();
    size_t at = 0;
    while (at < list.size()) {
      size_t end = list.find('\n', at);
      if (end == std::string::npos) end = list.size();
      std::string line = list.substr(at, end - at);
      at = end + 1;
      // Handles CRLF line ends and skips empty lines, '#' comment lines and URIs that are not
      // local files.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.empty() || line[0] == '#') continue;
      const std::string path = LocalPathOfUri(line);
      if (!path.empty()) paths.push_back(path);
    }
    return paths;
  }
  for (const QUrl& url : data.urls())
    if (url.isLocalFile()) paths.push_back(QFile::encodeName(url.toLocalFile()).toStdString());
  return paths;
}

bool UrlScans::eventFilter(QObject* watched, QEvent* event) {
  // Events for other objects pass through untouched.
  if (watched != dropTarget_) return QObject::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
      auto* drag = static_cast<QDropEvent*>(event);
      // Only copy or link is accepted, with copy preferred; a drag that carries no local paths is
      // not accepted.
      const Qt::DropActions offered = drag->possibleActions() & (Qt::CopyAction | Qt::LinkAction);
      if (drag->mimeData() == nullptr || !offered || DroppedPaths(*drag->mimeData()).empty())
        return false;
      drag->setDropAction(offered & Qt::CopyAction ? Qt::CopyAction : Qt::LinkAction);
      drag->accept();
      return true;
    }
    case QEvent::Drop: {
      auto* drop = static_cast<QDropEvent*>(event);
      if (drop->mimeData() == nullptr) return false;
      const std::vector<std::string> paths = DroppedPaths(*drop->mimeData());
      // The event is consumed only when at least one local path came out of the drop.
      if (paths.empty()) return false;
      drop->acceptProposedAction();
      host_.Guard("DropFileTargetDrop", [&] { DropFiles(paths); });
      return true;
    }
    default: return QObject::eventFilter(watched, event);
  }
}

// These values are read from the SearchController on each call, so a change made there applies at
// once.
std::string UrlScans::AlsoFindKeywords() { return host_.Searches().AlsoFindKeywords(); }

int32_t UrlScans::SaveSubsequentCount() { return host_.Searches().SaveSubsequentCount(); }

void UrlScans::ChangeOptionFile() {
  host_.MarkSettingsChanged();
  // A change to the option file marks the settings as changed and reapplies the Finder's search
  // filters.
  host_.Searches().Finder().ApplySearchFilters();
}

void UrlScans::ForgetLastSearchTime() { host_.Searches().Finder().LastSearchTime = TDateTime(0); }
