// One copy per user: a second start finds the first, asks it to come to the
// front, and is refused.

#include "app/SingleInstance.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "FormFixture.h"

namespace {

TEST(SingleInstanceTest, ASecondStartWakesTheFirstAndEnds) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  auto first = std::make_unique<SingleInstance>(QStringLiteral("tk-test"), dir.path());
  ASSERT_TRUE(first->Acquire());
  int activations = 0;
  QObject::connect(first.get(), &SingleInstance::ActivationRequested, [&] { ++activations; });

  SingleInstance second(QStringLiteral("tk-test"), dir.path());
  EXPECT_FALSE(second.Acquire());
  EXPECT_TRUE(apptest::WaitFor([&] { return activations == 1; }));

  // Another name is another program.
  SingleInstance other(QStringLiteral("tk-other"), dir.path());
  EXPECT_TRUE(other.Acquire());

  // Once the first has gone, the next start is the first again.
  first.reset();
  SingleInstance third(QStringLiteral("tk-test"), dir.path());
  EXPECT_TRUE(third.Acquire());
}

}  // namespace
