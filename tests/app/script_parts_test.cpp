// The pieces of the script runner: printed and scripted dialogs, the servicing-point
// pump, and the command line.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "app/script_dialogs.h"
#include "app/script_pump.h"

namespace quelnor::test {
namespace {

using util::Answer;
using util::Buttons;

// The queued Retry is not offered by the OK-only box "a", which still answers OK; Retry stays
// queued and is used by "b", the first box that offers it.
TEST(ScriptDialogs, AQueuedAnswerWaitsForABoxThatOffersIt) {
  std::ostringstream out;
  app::ScriptDialogs dialogs(out);
  dialogs.queue_answer(Answer::retry);
  EXPECT_EQ(dialogs.show_message({"a", "T", Buttons::ok, false}), Answer::ok);
  // A true fourth field prints "!" after the button set, and quotes and backslashes in the text
  // are escaped with a backslash in the printed line.
  EXPECT_EQ(dialogs.show_message({"b \"q\" \\", "Error", Buttons::retry_cancel, true}),
            Answer::retry);
  // Nothing is queued now, so a Retry/Cancel box answers Cancel.
  EXPECT_EQ(dialogs.show_message({"c", "Error", Buttons::retry_cancel, false}), Answer::cancel);
  dialogs.queue_answer(Answer::cancel);
  dialogs.queue_answer(Answer::ok);
  // Box "d" offers only OK and answers OK; whichever of the two queued answers it leaves, box "e"
  // still gets Cancel.
  EXPECT_EQ(dialogs.show_message({"d", "T", Buttons::ok, false}), Answer::ok);
  EXPECT_EQ(dialogs.show_message({"e", "T", Buttons::retry_cancel, false}), Answer::cancel);
  EXPECT_EQ(out.str(),
            "box \"a\" \"T\" OK -> OK\n"
            "box \"b \\\"q\\\" \\\\\" \"Error\" RetryCancel! -> Retry\n"
            "box \"c\" \"Error\" RetryCancel -> Cancel\n"
            "box \"d\" \"T\" OK -> OK\n"
            "box \"e\" \"T\" RetryCancel -> Cancel\n");
}

// Each save dialog prints its three request fields quoted, then the path it returns.
TEST(ScriptDialogs, SaveDialogsTakeQueuedPathsInOrderAndCancelOtherwise) {
  std::ostringstream out;
  app::ScriptDialogs dialogs(out);
  dialogs.queue_save("a b.csv");
  dialogs.queue_save("");
  const util::SaveDialogRequest request{"/x", "Impedance & Phase Data", "Log Files (*.csv)|*.csv"};
  EXPECT_EQ(dialogs.save_file(request), "a b.csv");
  // A queued empty path and an empty queue both give "", which stands for a cancelled dialog.
  EXPECT_EQ(dialogs.save_file(request), "");
  EXPECT_EQ(dialogs.save_file(request), "");
  const std::string line =
      "save-dialog \"/x\" \"Impedance & Phase Data\" \"Log Files (*.csv)|*.csv\" -> ";
  EXPECT_EQ(out.str(), line + "\"a b.csv\"\n" + line + "\"\"\n" + line + "\"\"\n");
}

// Each delay counts servicings from the one during which the action was scheduled: delay 2 from
// the start runs at the second servicing.
TEST(ScriptPump, RunsEachActionAtItsServicingPointCountedFromWhenItWasScheduled) {
  app::ScriptPump pump;
  std::vector<std::string> ran;
  pump.schedule(2, [&] { ran.push_back("a@2"); });
  pump.schedule(1, [&] {
    ran.push_back("b@1");
    // Scheduled from inside a servicing: counted from this one.
    pump.schedule(1, [&] { ran.push_back("c@2"); });
  });
  pump.schedule(2, [&] {
    ran.push_back("d@2");
    pump.service_pending_input();  // an action that itself services input
  });
  pump.service_pending_input();
  EXPECT_EQ(ran, (std::vector<std::string>{"b@1"}));
  pump.service_pending_input();
  // "c" was scheduled during servicing 1 with delay 1, so it is due at servicing 2 and runs after
  // "a" and "d", which were queued before it. The servicing that "d" starts from inside an action
  // is counted too, which gives three.
  EXPECT_EQ(ran, (std::vector<std::string>{"b@1", "a@2", "d@2", "c@2"}));
  EXPECT_EQ(pump.servicings(), 3);
  EXPECT_EQ(pump.pending(), 0u);
}

}  // namespace
}  // namespace quelnor::test
