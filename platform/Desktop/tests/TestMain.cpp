#include "PawletKit/tests/TestSupport.hpp"
#include "platform/Desktop/tests/SettleBetweenTests.hpp"

#include <QApplication>
#include <gtest/gtest.h>

// Desktop layers need a QApplication; tests run on the offscreen platform unless a display is given.
int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    // Test discovery runs this program without the test environment; a display is never assumed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // A sound server's client makes a cookie in the home folder when it finds none; the servers these
    // tests talk to take anyone, so the cookie goes into a folder of the test's own.
    TestSupport::TemporaryDirectory scratch;
    if (qEnvironmentVariableIsEmpty("PULSE_COOKIE"))
        qputenv("PULSE_COOKIE", QByteArray::fromStdString((scratch.path() / "pulse-cookie").string()));
    QApplication application(argc, argv);
    // What one test leaves shown or queued must not reach the next one, whatever their order.
    testing::UnitTest::GetInstance()->listeners().Append(new Platform::SettleBetweenTests);
    return RUN_ALL_TESTS();
}
