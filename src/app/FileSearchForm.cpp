/*
 * Builds the file search options dialog and maps its controls to settings keys. Each folder-list
 * row keeps its folder's raw bytes in a custom item role, apart from the text it shows, and
 * Folders returns those bytes with each row's tick. DirAdd, DirEdit and DirDelete change the list
 * and report to the host. Signals are blocked around changes made by code, so only ticks changed
 * by hand reach the itemChanged handler. SettingKeys returns load and save pairs: the two filter
 * boxes stored as English entry text, the two hidden edits as text, and the folder list through
 * ConfigClass's list view routines.
 */
#include "app/FileSearchForm.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <iterator>

#include "app/FormHelpers.h"
#include "app/WidgetBinding.h"
#include "foundation/ConfigClass.h"
#include "foundation/IniFile.h"

using namespace formkit;

namespace {

// The settings section under which every key of this form is read and written.
const std::string kFormSection = "FileSearch.form";
// A role of its own for the folder bytes, so the shown DisplayRole text can be a converted form of
// the path.
constexpr int kFolderRole = Qt::UserRole + 1;

// The filters' entries after the empty first one, in their order.
constexpr Msg kTimeEntries[] = {Msg::SSinceLastSearch, Msg::SInLastSeconds, Msg::SInLastMinutes,
                                Msg::SInLastHour,      Msg::SInLastDay,     Msg::SInLastWeek,
                                Msg::SInLastMonth};
// These literal texts are both shown and stored, and SizeFilterText returns them unchanged.
constexpr const char* kSizeEntries[] = {"1 k", "10 k", "100 k", "1 megabyte", "10 megabytes"};

// The English text of a filter box's entry (0 is the empty one): what the
// settings keep, whatever language the box shows.
std::string TimeEntryEnglish(int index) {
  // Index 0 (the empty entry), -1 (nothing selected) and any index past the table give an empty
  // string. Index 1 maps to kTimeEntries[0].
  if (index <= 0 || index > static_cast<int>(std::size(kTimeEntries))) return {};
  return std::string(MessageEnglish(kTimeEntries[index - 1]));
}

std::string SizeEntryEnglish(int index) {
  // Same mapping as the time entries: index 5 gives "10 megabytes", and index 6 or more gives an
  // empty string.
  if (index <= 0 || index > static_cast<int>(std::size(kSizeEntries))) return {};
  return kSizeEntries[index - 1];
}

// A filter choice stored as its English text. Older files hold the text in
// the language then shown: that is taken where it matches an entry as shown.
SettingKey FilterKey(int number, QComboBox* box, std::string (*english)(int index)) {
  // The box's objectName is the stored key, so renaming the control changes which entry it reads
  // and writes.
  const std::string name = S(box->objectName());
  return {number,
          [=](IniFile& ini) {
            // The default is the current entry's English text, so when the key is missing the loop
            // finds the current entry again and the selection does not change.
            const std::string stored =
                ini.ReadString(kFormSection, name, english(box->currentIndex()));
            for (int i = 0; i < box->count(); ++i) {
              // The first entry that matches in either form is selected. An empty stored value
              // matches the empty first entry. If nothing matches, the selection is left as it
              // was.
              if (english(i) == stored || S(box->itemText(i)) == stored) {
                box->setCurrentIndex(i);
                return;
              }
            }
          },
          [=](IniFile& ini) { ini.WriteString(kFormSection, name, english(box->currentIndex())); }};
}

}  // namespace

TFileSearchForm::TFileSearchForm(FileSearchFormHost& host, QWidget* parent)
    : QDialog(parent), BrowseForFolder(this), host_(host) {
  setObjectName(QStringLiteral("FileSearchForm"));
  setWindowTitle(QStringLiteral("Project Linkvane - File Search"));
  setMinimumSize(284, 200);
  auto* v = new QVBoxLayout(this);
  auto* group = new QGroupBox(QStringLiteral("File Search Options"), this);
  auto* grid = new QGridLayout(group);
  grid->addWidget(PlainLabel(QStringLiteral("Only search files modified:"), group), 0, 0);
  TimeFilter = new QComboBox(group);
  TimeFilter->setObjectName(QStringLiteral("TimeFilter"));
  TimeFilter->setStatusTip(QStringLiteral("Filter to limit searching to only recent files"));
  // The empty first entry means no filter, so each real entry sits one index past its place in the
  // table.
  TimeFilter->addItem(QString());
  for (const Msg entry : kTimeEntries) TimeFilter->addItem(Q(entry));
  grid->addWidget(TimeFilter, 0, 1);
  grid->addWidget(PlainLabel(QStringLiteral("Exclude files larger than:"), group), 1, 0);
  ExcludeSize = new QComboBox(group);
  ExcludeSize->setObjectName(QStringLiteral("ExcludeSize"));
  ExcludeSize->setStatusTip(QStringLiteral("Filter to avoid wasting time searching huge files"));
  ExcludeSize->addItem(QString());
  for (const char* entry : kSizeEntries) ExcludeSize->addItem(QString::fromLatin1(entry));
  grid->addWidget(ExcludeSize, 1, 1);

  DirectoryList = new QTreeWidget(group);
  DirectoryList->setObjectName(QStringLiteral("DirectoryList"));
  DirectoryList->setHeaderLabels({QStringLiteral("Directories to Search (right click to modify)")});
  DirectoryList->setStatusTip(
      QStringLiteral("List of directories to search.  List is search recursively."));
  DirectoryList->setRootIsDecorated(false);
  // The custom policy sends right clicks to customContextMenuRequested, which opens
  // DirectoryPopup.
  DirectoryList->setContextMenuPolicy(Qt::CustomContextMenu);
  grid->addWidget(DirectoryList, 2, 0, 1, 2);
  DirectoryPopup = new QMenu(DirectoryList);
  DirectoryPopup->setObjectName(QStringLiteral("DirectoryPopup"));
  QAction* add = Item(DirectoryPopup, "AddDirectory", QStringLiteral("&Add Directory"));
  QAction* edit = Item(DirectoryPopup, "ModifyDirectory", QStringLiteral("&Modify Directory"));
  QAction* del = Item(DirectoryPopup, "DeleteDirectory", QStringLiteral("&Delete Directory"));
  connect(add, &QAction::triggered, this, [this] { host_.Guard("DirAdd", [this] { DirAdd(); }); });
  connect(edit, &QAction::triggered, this,
          [this] { host_.Guard("DirEdit", [this] { DirEdit(); }); });
  connect(del, &QAction::triggered, this,
          [this] { host_.Guard("DirDelete", [this] { DirDelete(); }); });
  connect(DirectoryList, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    // The request's position is in viewport coordinates, so it is mapped from the viewport and not
    // from the tree to place the popup at the cursor.
    DirectoryPopup->popup(DirectoryList->viewport()->mapToGlobal(at));
  });
  // A tick changed by hand is a change of the folder list.
  connect(DirectoryList, &QTreeWidget::itemChanged, this,
          [this] { host_.Guard("ChangeOptionFile", [this] { host_.ChangeOptionFile(); }); });

  IncludeFiles = Edit("IncludeFiles", group);
  ExcludeFiles = Edit("ExcludeFiles", group);
  // These edits are never shown; they only carry their text through TextKey to the settings and
  // back.
  IncludeFiles->hide();
  ExcludeFiles->hide();
  v->addWidget(group, 1);

  auto* buttons = new QDialogButtonBox(this);
  SearchFiles = Button("SearchFiles", QStringLiteral("&Search Files"), this);
  SearchFiles->setDefault(true);
  CancelButton = Button("CancelButton", QStringLiteral("Cancel"), this);
  buttons->addButton(SearchFiles, QDialogButtonBox::AcceptRole);
  buttons->addButton(CancelButton, QDialogButtonBox::RejectRole);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  v->addWidget(buttons);

  // The default chooser opens the folder browser at the given path. On cancel it returns false and
  // leaves path unchanged.
  chooser_ = [this](std::string& path) {
    BrowseForFolder.Path = path;
    if (!BrowseForFolder.Execute()) return false;
    path = BrowseForFolder.Path;
    return true;
  };
}

std::string TFileSearchForm::RowFolder(const QTreeWidgetItem& item) {
  const QVariant bytes = item.data(0, kFolderRole);
  // A row without the role falls back to its shown text. A row just added by DirAdd has neither,
  // so it gives an empty string, which DirAdd reads as a cancelled choice.
  return bytes.isValid() ? bytes.toByteArray().toStdString() : S(item.text(0));
}

void TFileSearchForm::SetRowFolder(QTreeWidgetItem& item, const std::string& folder) {
  item.setData(0, kFolderRole, QByteArray::fromStdString(folder));
  // The shown text comes from ShownPath, while the data keeps the exact bytes that RowFolder
  // returns.
  item.setText(0, TMyBrowseForFolder::ShownPath(folder));
}

std::vector<SearchFolder> TFileSearchForm::Folders() const {
  std::vector<SearchFolder> folders;
  for (int r = 0; r < DirectoryList->topLevelItemCount(); ++r) {
    const QTreeWidgetItem* item = DirectoryList->topLevelItem(r);
    // Only Qt::Checked counts as ticked; a partial check reads as unticked.
    folders.push_back({RowFolder(*item), item->checkState(0) == Qt::Checked});
  }
  return folders;
}

// By the entry's place: the finder compares the message table's texts of the
// language now in use, and the size texts in English.
std::string TFileSearchForm::TimeFilterText() const {
  const int i = TimeFilter->currentIndex();
  return TimeEntryEnglish(i).empty() ? std::string() : LoadMessage(kTimeEntries[i - 1]);
}

std::string TFileSearchForm::SizeFilterText() const {
  return SizeEntryEnglish(ExcludeSize->currentIndex());
}

void TFileSearchForm::DirAdd() {
  QTreeWidgetItem* focused = DirectoryList->currentItem();
  // The new row goes just below the current row, or at the end when no row is current. With row 2
  // current, it is inserted at 3.
  const int at = focused ? DirectoryList->indexOfTopLevelItem(focused) + 1
                         : DirectoryList->topLevelItemCount();
  auto* item = new QTreeWidgetItem;
  item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
  {
    // Blocked so that setting the tick and inserting the row do not report a settings change
    // before any folder is chosen.
    const QSignalBlocker quiet(DirectoryList);
    item->setCheckState(0, Qt::Checked);
    DirectoryList->insertTopLevelItem(at, item);
  }
  DirectoryList->setCurrentItem(item);
  // DirEdit works on the current item, which is why the new row is made current first. If a folder
  // is chosen, DirEdit reports the change itself.
  DirEdit();
  if (RowFolder(*item).empty()) {
    // The choice was cancelled: the list is as it was.
    const QSignalBlocker quiet(DirectoryList);
    // Deleting a QTreeWidgetItem also removes it from the tree. The earlier current row is
    // restored if there was one.
    delete item;
    if (focused) DirectoryList->setCurrentItem(focused);
  }
}

void TFileSearchForm::DirEdit() {
  QTreeWidgetItem* item = DirectoryList->currentItem();
  // With no row selected, the host shows its notice and nothing changes.
  if (item == nullptr) {
    host_.ShowSelectEntryNotice();
    return;
  }
  std::string folder = RowFolder(*item);
  // A cancelled choice leaves the row, the settings and the last search time untouched.
  if (!chooser_(folder)) return;
  {
    const QSignalBlocker quiet(DirectoryList);
    // Blocked so the new text is not reported through itemChanged. The change is reported once,
    // below.
    SetRowFolder(*item, folder);
  }
  host_.ChangeOptionFile();
  host_.ForgetLastSearchTime();
}

void TFileSearchForm::DirDelete() {
  QTreeWidgetItem* item = DirectoryList->currentItem();
  if (item == nullptr) {
    host_.ShowSelectEntryNotice();
    return;
  }
  // Deleting a row does not emit itemChanged, so the change is reported explicitly.
  delete item;
  host_.ChangeOptionFile();
}

SettingKeyList TFileSearchForm::SettingKeys() {
  using namespace binding;
  // The folder list by the store's list routine, its folders kept as bytes.
  SettingKey folders{30,
                     [this](IniFile& ini) {
                       ListViewState state;
                       state.name = S(DirectoryList->objectName());
                       // The single column is offered with its current width, so a stored width
                       // can replace it.
                       state.columns.push_back({0, DirectoryList->columnWidth(0), 0});
                       ConfigClass::LoadListView(ini, state, true, "");
                       // A stored width is kept within the header's section size limits, and a
                       // width of zero or less is ignored.
                       for (const ListViewColumn& c : state.columns)
                         if (c.id == 0 && c.width > 0)
                           DirectoryList->setColumnWidth(
                               0, std::clamp(c.width, DirectoryList->header()->minimumSectionSize(),
                                             DirectoryList->header()->maximumSectionSize()));
                       // Blocked so that rebuilding the rows does not report each tick as a change
                       // made by hand.
                       const QSignalBlocker quiet(DirectoryList);
                       // Loading replaces the existing rows; it does not merge with them.
                       DirectoryList->clear();
                       for (const ListViewRow& row : state.rows) {
                         auto* item = new QTreeWidgetItem(DirectoryList);
                         item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
                         item->setCheckState(0, row.checked ? Qt::Checked : Qt::Unchecked);
                         // The caption holds the folder bytes exactly as the save routine wrote
                         // them from f.path.
                         SetRowFolder(*item, row.caption);
                       }
                     },
                     [this](IniFile& ini) {
                       ListViewState state;
                       state.name = S(DirectoryList->objectName());
                       state.columns.push_back({0, DirectoryList->columnWidth(0), 0});
                       for (const SearchFolder& f : Folders())
                         state.rows.push_back({f.checked, f.path, {}});
                       ConfigClass::SaveListView(ini, state, true, "");
                     }};
  return {
      FilterKey(26, TimeFilter, TimeEntryEnglish),
      FilterKey(27, ExcludeSize, SizeEntryEnglish),
      TextKey(28, IncludeFiles, kFormSection),
      TextKey(29, ExcludeFiles, kFormSection),
      folders,
  };
}
