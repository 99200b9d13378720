#pragma once
// The results grid's view: Ctrl+C and Ctrl+A, columns sized from the font by
// their width rules in kResultColumns (the fixed ones fit their widest text,
// the URL takes what remains) and the whole text of a cut cell as its tooltip.

#include <QString>
#include <QTableView>

#include <array>
#include <functional>

#include "results/ResultColumns.h"

class ResultGridView : public QTableView {
 public:
  explicit ResultGridView(QWidget* parent);
  std::function<void()> onCopy;
  std::function<void()> onSelectAll;

  // Sizes the columns for the current width; a column the user has resized
  // keeps its width.
  void FitColumns();
  // The width a column gets from the font: the fixed ones their widest text,
  // the others their preferred width.
  int PreferredWidth(int column) const;
  // The cell's whole text when the cell cuts it, else empty.
  QString CutCellHint(const QModelIndex& index) const;

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  bool fitting_ = false;
  std::array<bool, kResultColumnCount> userSized_{};
};
