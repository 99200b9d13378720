#pragma once
// The results table's columns, one row each. Everything that lists the
// columns reads them here: the window's model, grid and view, the language
// switch, both exports and the replay tool's listing.
//
// A new column: its field in ResultCells, its name in resultcol::Column and
// its row in kResultColumns (all below), its text in ResultStore::FillCells,
// and, when a language switch titles it from the message table, its message.

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "foundation/Prjconst.h"

class TResultEntry;

// The texts of one table row; kResultColumns says which column shows which.
struct ResultCells {
  std::string Index;
  std::string Timestamp;
  std::string Url;  // its hint is emptied
  std::string Protocol;
  std::string Support;
  bool SupportGreen = false;  // colour the support cell 0xd0ffd0; otherwise leave the colour
  const TResultEntry* Entry = nullptr;  // the row's entry, which the hidden column stood for
  std::string SourceIP;
};

// The columns in the order the table shows them.
namespace resultcol {
enum Column : int {
  ColIndex,
  ColTimestamp,
  ColUrl,
  ColProtocol,
  ColZarvo,
  ColHiddenPointer,
  ColSourceIp,
  ColumnCount_
};
}  // namespace resultcol

inline constexpr int kResultColumnCount = resultcol::ColumnCount_;

enum class ColumnAlign { Left, Center };

// What the view sorts a column by.
enum class ColumnSort {
  Text,       // the cell's text
  Discovery,  // the entry's discovery index
  Time,       // the entry's time: "Dec 10" comes after "Dec 9"
  RowNumber,  // the model's row number, which the column also shows
};

// How the grid sizes a column.
enum class ColumnSizing {
  FitsText,    // fixed, as wide as its widest text
  SharesRest,  // about `chars` average characters, less when the fixed columns leave little room
  TakesRest,   // stretches over what the others leave
  Hidden,      // not shown
};

struct ColumnWidthRule {
  ColumnSizing kind = ColumnSizing::SharesRest;
  int chars = 0;  // SharesRest
  // FitsText: the widest of each lead followed by text, plus `digits` of the
  // widest digit; without leads, text alone.
  std::span<const std::string_view> leads = {};
  std::string_view text = {};
  int digits = 0;
};

// The short month names a timestamp cell starts with.
inline constexpr std::array<std::string_view, 12> kShortMonthNames = {
    "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

struct ResultColumnInfo {
  resultcol::Column id;
  // The title the window is built with. A language switch translates it as a
  // window text, unless captionMessage names the message that titles it then.
  std::string_view caption;
  std::optional<Msg> captionMessage = std::nullopt;
  ColumnAlign captionAlign = ColumnAlign::Left;
  ColumnAlign cellAlign = ColumnAlign::Left;
  ColumnWidthRule width = {};
  ColumnSort sort = ColumnSort::Text;
  // The row's text the column shows and exports; a column without one
  // exports exportText.
  std::string ResultCells::*text = nullptr;
  std::string_view exportText = {};
  // The cell turns 0xd0ffd0 when its entry plays on a Quavio.
  bool supportColour = false;
  // Printed by tk-replay, in column order before the excerpt fields; such a
  // column has a text.
  bool listed = false;
};

inline constexpr std::array<ResultColumnInfo, kResultColumnCount> kResultColumns = {{
    {.id = resultcol::ColIndex,
     .caption = "Index",
     .captionMessage = Msg::SIndex,
     .width = {.kind = ColumnSizing::FitsText, .digits = 6},
     .sort = ColumnSort::Discovery,
     .text = &ResultCells::Index,
     .listed = true},
    {.id = resultcol::ColTimestamp,
     .caption = "Timestamp",
     .width =
         {.kind = ColumnSizing::FitsText, .leads = kShortMonthNames, .text = " , ::", .digits = 8},
     .sort = ColumnSort::Time,
     .text = &ResultCells::Timestamp},
    {.id = resultcol::ColUrl,
     .caption = "URL",
     .captionMessage = Msg::SURL,
     .width = {.kind = ColumnSizing::TakesRest},
     .text = &ResultCells::Url,
     .listed = true},
    // Widths of about as many characters as the columns held on the first platform.
    {.id = resultcol::ColProtocol,
     .caption = "Protocol",
     .captionMessage = Msg::SProtocol,
     .captionAlign = ColumnAlign::Center,
     .width = {.kind = ColumnSizing::SharesRest, .chars = 24},
     .text = &ResultCells::Protocol,
     .listed = true},
    // Titled "Zarvo Support" by the message table after a language switch.
    {.id = resultcol::ColZarvo,
     .caption = "Quavio Support",
     .captionMessage = Msg::SZarvoSupport,
     .captionAlign = ColumnAlign::Center,
     .cellAlign = ColumnAlign::Center,
     .width = {.kind = ColumnSizing::SharesRest, .chars = 25},
     .text = &ResultCells::Support,
     .supportColour = true},
    // The first platform's pointer to the entry; it exports its default text.
    {.id = resultcol::ColHiddenPointer,
     .caption = "InternalID",
     .width = {.kind = ColumnSizing::Hidden},
     .sort = ColumnSort::RowNumber,
     .exportText = "0"},
    {.id = resultcol::ColSourceIp,
     .caption = "Source IP",
     .captionMessage = Msg::SIPHeader,
     .captionAlign = ColumnAlign::Center,
     .width = {.kind = ColumnSizing::FitsText, .text = "...", .digits = 12},
     .text = &ResultCells::SourceIP,
     .listed = true},
}};

namespace resultcol {
constexpr bool RowsInColumnOrder() {
  for (int c = 0; c < kResultColumnCount; ++c)
    if (kResultColumns[static_cast<size_t>(c)].id != c) return false;
  return true;
}
constexpr bool ListedColumnsHaveText() {
  for (const ResultColumnInfo& column : kResultColumns)
    if (column.listed && !column.text) return false;
  return true;
}
static_assert(RowsInColumnOrder(), "kResultColumns lists the columns in the order of Column");
static_assert(ListedColumnsHaveText(), "tk-replay lists a column's own text");
}  // namespace resultcol

inline const ResultColumnInfo& ResultColumnAt(int column) {
  return kResultColumns[static_cast<size_t>(column)];
}

// What a column exports for a row.
inline std::string_view ExportedText(const ResultColumnInfo& column, const ResultCells& cells) {
  return column.text ? std::string_view(cells.*column.text) : column.exportText;
}
