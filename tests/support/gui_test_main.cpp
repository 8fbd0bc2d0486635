// GoogleTest entry point for tests that need the toolkit and an X server.
#include <gtest/gtest.h>

#include "platform/application.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  ostrel::platform::Application application(argc, argv);
  return RUN_ALL_TESTS();
}
