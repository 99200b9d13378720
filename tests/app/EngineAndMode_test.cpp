// The engine box and the modes: choosing the engine in use again keeps the
// capture, and simple mode always brings back the Quavio filter.

#include <QAction>
#include <QComboBox>
#include <QLineEdit>

#include <gtest/gtest.h>

#include "FormFixture.h"

namespace {

using EngineAndModeTest = apptest::FormFixture;

TEST_F(EngineAndModeTest, ChoosingTheEngineInUseAgainKeepsTheCaptureAndTheAdapter) {
  ASSERT_EQ(Start(), -1);
  TMainForm& f = *form_;
  f.Menus().AdvancedModeItem->trigger();
  // An adapter other than the first is chosen.
  f.Options().ComAdapter->addItem(QStringLiteral("chosen adapter"));
  f.Options().ComAdapter->setCurrentIndex(f.Options().ComAdapter->count() - 1);
  TVuxNetMonitor* monitor = f.Searches().Monitor();
  f.Settings().SettingsChanged = false;
  struct Case {
    const char* what;
    bool searching;
  };
  for (const Case c : {Case{"idle", false}, Case{"during a search", true}}) {
    if (c.searching) {
      ASSERT_TRUE(f.Searches().Search().BeginSearch());
    }
    f.Options().SniffingEngine_ComboBox->setCurrentIndex(0);
    emit f.Options().SniffingEngine_ComboBox->activated(0);
    EXPECT_EQ(f.Options().ComAdapter->currentText(), QStringLiteral("chosen adapter")) << c.what;
    EXPECT_EQ(f.Searches().Monitor(), monitor) << c.what;
    EXPECT_FALSE(f.Settings().SettingsChanged) << c.what;
  }
  // Another engine during a search waits: the search keeps its monitor.
  f.Options().SniffingEngine_ComboBox->addItem(QStringLiteral("Distinct"));
  f.Options().SniffingEngine_ComboBox->setCurrentIndex(1);
  emit f.Options().SniffingEngine_ComboBox->activated(1);
  EXPECT_EQ(f.Searches().Monitor(), monitor);
  EXPECT_EQ(f.Options().ComAdapter->currentText(), QStringLiteral("chosen adapter"));
  f.Searches().Search().EndSearch();
  // Outside a search it opens at once.
  emit f.Options().SniffingEngine_ComboBox->activated(1);
  EXPECT_NE(f.Searches().Monitor(), monitor);
  EXPECT_EQ(f.Searches().SniffingEngineName(), "Distinct");
  EXPECT_TRUE(messages_.empty());
}

TEST_F(EngineAndModeTest, BackToSimpleModeForcesTheQuavioFilterAgain) {
  ASSERT_EQ(Start(), -1);
  TMainForm& f = *form_;
  f.Menus().AdvancedModeItem->trigger();
  ASSERT_FALSE(f.IsSimpleMode());
  for (int other : {0, 1, 2, 3}) {
    f.SearchPane().FilterComboBox->setCurrentIndex(other);
    emit f.SearchPane().FilterComboBox->activated(other);
    f.SearchPane().KeywordFilterEdit->setText(QStringLiteral("-ads"));
    ASSERT_NE(f.Results()->Options().Filter, ProtocolFilter::QuavioCompatible) << other;
    f.Menus().AdvancedModeItem->trigger();  // simple
    ASSERT_TRUE(f.IsSimpleMode());
    EXPECT_EQ(f.SearchPane().FilterComboBox->currentText(),
              QStringLiteral("Quavio Compatible URLs"))
        << other;
    EXPECT_EQ(f.Results()->Options().Filter, ProtocolFilter::QuavioCompatible) << other;
    EXPECT_TRUE(f.SearchPane().KeywordFilterEdit->text().isEmpty()) << other;
    f.Menus().AdvancedModeItem->trigger();  // advanced again
  }
}

}  // namespace
