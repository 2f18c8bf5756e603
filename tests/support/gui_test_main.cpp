#include <QApplication>
#include <cstdlib>
#include <gtest/gtest.h>

// Test main for tests that build widgets: a QApplication on the offscreen platform.
int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
