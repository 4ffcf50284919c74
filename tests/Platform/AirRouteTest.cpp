/*
 * Checks how a list of outputs becomes one line of text, and that this line ends the log's header
 * and appears in the exported log.
 */
#include "Platform/AirRoute.h"
#include "Core/Log.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(AirRoute, DescribesOutputsOrNone) {
    EXPECT_EQ(AirRoute::describe({}), "none");
    EXPECT_EQ(AirRoute::describe({{"Speakers", "analog"}, {"TV", "hdmi"}}), "Speakers (analog), TV (hdmi)");
    Log log("/nonexistent/x.log");
    EXPECT_TRUE(log.header(AirRoute::describe({})).endsWith("\nOutput: none\n\n"));
    // Called without a list, the text is not fixed by the test, so it only has to be non-empty.
    EXPECT_FALSE(AirRoute::describe().isEmpty());
}

TEST(AirRoute, NamesTheOutputsInTheLogExport) {
    QTemporaryDir dir;
    Log log(dir.filePath("quavora.log"));
    log.setOutputs([] { return AirRoute::describe({{"Speakers", "analog"}}); });
    QFile f(log.exportLog());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().contains("\nOutput: Speakers (analog)\n\n"));
}
