// A receipt whose outcome the service lost (killed mid-receipt) is settled on the device's next
// exchange after a restart: the roll and the task agree, and the next sale prints.
#include <gtest/gtest.h>

#include <future>

#include "serve_harness.h"

namespace {

using serve_e2e::TJson;
using serve_e2e::TService;
using serve_e2e::TTill;

const char* const kBread = R"({"items":[{"text":"Хляб","quantity":2,"unitPrice":1.2,"taxGroup":1}],)"
                           R"("payments":[{"paymentType":"cash","amount":5}]})";

struct TStage {
  const char* Name;
  const char* Fault;    // loses the request this many times: the service is killed meanwhile
  const char* Command;  // as the emulator's journal writes it
  bool Printed;
  bool Cancelled;  // the roll shows the receipt cancelled
};

const TStage kStages[] = {
    {"BeforeOpening", "0x30:drop*5", "cmd=30", false, false},
    {"BeforePayment", "0x35:drop*5", "cmd=35", false, true},
    {"AfterPayment", "0x38:drop*5", "cmd=38", true, false},
};

struct TCase {
  serve_e2e::TFamily Family;
  TStage Stage;
};

void PrintTo(const TCase& c, std::ostream* out) { *out << c.Family.FpType << c.Stage.Name; }

std::vector<TCase> Cases() {
  std::vector<TCase> cases;
  for (const auto& family : serve_e2e::kFamilies) {
    const std::string name = family.FpType;
    if (name != "Daisy" && name != "DatecsC" && name != "Tremol") continue;
    for (const TStage& stage : kStages) cases.push_back({family, stage});
  }
  return cases;
}

std::string Texts(const TJson& reply) {
  std::string texts;
  for (const auto& message : reply["messages"]) texts += message.value("text", "") + "\n";
  return texts;
}

class SettleE2E : public ::testing::TestWithParam<TCase> {};

TEST_P(SettleE2E, AReceiptKilledMidwayIsSettledWhenTheDeviceAnswersAgain) {
  const TCase& c = GetParam();
  TTill till(c.Family, {c.Stage.Fault});
  EXPECT_EQ(till.Service->Post("/printers/till/receipt?taskId=killed&asyncTimeout=0", kBread).Json()["taskId"],
            "killed");
  ASSERT_TRUE(serve_e2e::WaitForJournal(till.Device, till.Home.Folder(), "till", c.Stage.Command));
  // Waits behind it in the printer's queue when the service is killed.
  EXPECT_EQ(till.Service->Post("/printers/till/receipt?taskId=queued&asyncTimeout=0", kBread).Json()["taskId"],
            "queued");
  till.Service->Kill();

  till.Service = std::make_unique<TService>(till.Home, std::vector<std::string>{});
  const TJson next = till.Service->Post("/printers/till/receipt?taskId=next", kBread).Json();
  EXPECT_EQ(next["ok"], true) << next.dump();
  const TJson info = till.Service->Get("/printers/taskinfo?id=killed").Json();
  EXPECT_EQ(info["taskStatus"], "finished");
  const TJson killed = info["result"];
  EXPECT_FALSE(killed.contains("outcomeUnknown")) << killed.dump();
  const std::string roll = till.Device.Roll();
  if (c.Stage.Printed) {
    EXPECT_EQ(killed["ok"], true) << killed.dump();
    EXPECT_EQ(killed["receiptNumber"], "0000001");
    EXPECT_EQ(killed["receiptAmount"], 2.4);
    EXPECT_NE(killed["receiptDateTime"], "0001-01-01T00:00:00");
    EXPECT_NE(roll.find("Бон № 0000001"), std::string::npos) << roll;
    EXPECT_EQ(next["receiptNumber"], "0000002");
  } else {
    EXPECT_EQ(killed["ok"], false);
    EXPECT_EQ(killed["messages"].back()["code"], "E999");
    EXPECT_NE(Texts(killed).find("Not printed."), std::string::npos) << killed.dump();
    EXPECT_NE(Texts(killed).find("safe to send it again"), std::string::npos) << killed.dump();
    // A cancelled receipt uses up its number too.
    EXPECT_EQ(next["receiptNumber"], c.Stage.Cancelled ? "0000002" : "0000001");
  }
  EXPECT_EQ(roll.find("АНУЛИРАН") != std::string::npos, c.Stage.Cancelled) << roll;
  // The one that never reached the device is known not printed, without asking the device.
  const TJson queued = till.Service->Get("/printers/taskinfo?id=queued").Json()["result"];
  EXPECT_EQ(queued["ok"], false) << queued.dump();
  EXPECT_FALSE(queued.contains("outcomeUnknown")) << queued.dump();
  EXPECT_NE(Texts(queued).find("Not printed. The service stopped while this receipt waited"), std::string::npos)
      << queued.dump();
  // The repeat is answered with the settled outcome, and nothing more is printed.
  EXPECT_EQ(till.Service->Post("/printers/till/receipt?taskId=killed", kBread).Json(), killed);
  EXPECT_EQ(till.Device.Roll(), roll);
}

INSTANTIATE_TEST_SUITE_P(Families, SettleE2E, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<TCase>& c) {
                           return std::string(c.param.Family.FpType) + c.param.Stage.Name;
                         });

// Most tills name no task. Their receipts are journaled all the same, so one killed mid-way is
// known as the service's own at the restart: settled, shown in the task list with what became of
// it, and the next sale prints instead of being refused for an open receipt.
struct TUnnamedCase {
  serve_e2e::TFamily Family;
  TStage Stage;
};

void PrintTo(const TUnnamedCase& c, std::ostream* out) { *out << c.Family.FpType << c.Stage.Name; }

class UnnamedSettleE2E : public ::testing::TestWithParam<TUnnamedCase> {};

TEST_P(UnnamedSettleE2E, AReceiptWithoutTaskIdKilledMidwayIsSettledAtTheRestart) {
  const TUnnamedCase& c = GetParam();
  TTill till(c.Family, {c.Stage.Fault});
  // The till waits for its answer, as such clients do; the kill ends its connection.
  auto sale = std::async(std::launch::async, [&] { return till.Service->Post("/printers/till/receipt", kBread); });
  ASSERT_TRUE(serve_e2e::WaitForJournal(till.Device, till.Home.Folder(), "till", c.Stage.Command));
  till.Service->Kill();
  sale.get();

  till.Service = std::make_unique<TService>(till.Home, std::vector<std::string>{});
  const TJson next = till.Service->Post("/printers/till/receipt", kBread).Json();
  EXPECT_EQ(next["ok"], true) << next.dump();
  EXPECT_EQ(next["receiptNumber"], "0000002") << next.dump();  // a cancelled receipt uses up its number too

  const TJson tasks = till.Service->Get("/service/tasks").Json()["tasks"];
  ASSERT_EQ(tasks.size(), 2u) << tasks.dump();
  const TJson killed = tasks[1];
  EXPECT_EQ(killed["operation"], "receipt");
  EXPECT_EQ(killed["settled"], true) << killed.dump();
  EXPECT_EQ(tasks[0]["settled"], false);
  if (c.Stage.Printed) {
    EXPECT_EQ(killed["outcome"], "printed") << killed.dump();
    EXPECT_EQ(killed["receiptNumber"], "0000001");
  } else {
    EXPECT_EQ(killed["outcome"], "cancelled") << killed.dump();
    EXPECT_NE(killed["reason"]["text"].get<std::string>().find("Not printed."), std::string::npos) << killed.dump();
  }
  const TJson info = till.Service->Get("/printers/taskinfo?id=" + killed["taskId"].get<std::string>()).Json();
  EXPECT_EQ(info["result"]["ok"], c.Stage.Printed) << info.dump();

  const std::string roll = till.Device.Roll();
  EXPECT_EQ(roll.find("АНУЛИРАН") != std::string::npos, !c.Stage.Printed) << roll;
  const std::string log = till.Home.Read("ruvex.log");
  const std::string settled = "Task " + killed["taskId"].get<std::string>() + " (receipt on till) settled: ";
  EXPECT_NE(log.find(settled + (c.Stage.Printed ? "printed, receipt 0000001" : "E999 Not printed.")),
            std::string::npos)
      << log;
}

INSTANTIATE_TEST_SUITE_P(Families, UnnamedSettleE2E,
                         ::testing::Values(TUnnamedCase{serve_e2e::kFamilies[0], kStages[1]},
                                           TUnnamedCase{serve_e2e::kFamilies[0], kStages[2]},
                                           TUnnamedCase{serve_e2e::kFamilies[3], kStages[1]},
                                           TUnnamedCase{serve_e2e::kFamilies[3], kStages[2]}),
                         [](const ::testing::TestParamInfo<TUnnamedCase>& c) {
                           return std::string(c.param.Family.FpType) + c.param.Stage.Name;
                         });

// A receipt open on the device that no task of the service opened is left alone: receipts are
// refused with the reason and the way out, and the reset cancels it.
TEST(SettleE2E, AReceiptOpenedBySomethingElseIsNotTouched) {
  TTill till(serve_e2e::kFamilies[0]);
  EXPECT_EQ(till.Service->Post("/printers/till/rawrequest", R"({"rawRequest":"01,1,"})").Json()["ok"], true);
  const std::size_t sent = till.Device.JournalLines().size();
  const TJson refused = till.Service->Post("/printers/till/receipt", kBread).Json();
  EXPECT_EQ(refused["ok"], false);
  EXPECT_EQ(refused["messages"].back()["code"], "E404") << refused.dump();
  EXPECT_NE(Texts(refused).find("A receipt is open on the device"), std::string::npos) << refused.dump();
  EXPECT_NE(Texts(refused).find("POST /printers/till/reset cancels it"), std::string::npos) << refused.dump();
  const std::vector<std::string> lines = till.Device.JournalLines();
  for (std::size_t i = sent; i < lines.size(); ++i)
    for (const char* receiptLine : {"cmd=30", "cmd=31", "cmd=35", "cmd=38", "cmd=82"})
      EXPECT_EQ(lines[i].find(receiptLine), std::string::npos) << lines[i];

  EXPECT_EQ(till.Service->Post("/printers/till/reset", "").Json()["ok"], true);
  EXPECT_EQ(till.Service->Post("/printers/till/receipt", kBread).Json()["receiptNumber"], "0000002");
}

}  // namespace
