// GoogleTest entry point for the hotkey, layered-window and pumping-wait tests:
// a plain QApplication on the test's own X server.
#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  QApplication application(argc, argv);
  return RUN_ALL_TESTS();
}
