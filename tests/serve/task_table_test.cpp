// What the service holds of its tasks stays bounded: finished tasks past the cap go, oldest first,
// while a task whose outcome is still to be found out is held until it is settled.
#include <gtest/gtest.h>

#include "app/serve/task_table.h"

namespace {

using TJson = nlohmann::ordered_json;

TEST(TaskTableTest, FinishedTasksPastTheCapAreForgottenOldestFirst) {
  serve::TTaskTable table(serve::TTaskLimits{3, 7});
  const auto finish = [&](const std::string& id, TJson reply) {
    const auto task = table.FindOrAdd(id, "till", "receipt").first;
    table.Finish(*task, std::move(reply));
    return task;
  };
  const auto unknown = finish("unknown", {{"ok", false}, {"outcomeUnknown", true}});
  const auto running = table.FindOrAdd("running", "till", "receipt").first;
  ASSERT_TRUE(table.Start(*running));
  for (int i = 1; i <= 5; ++i) finish("t" + std::to_string(i), {{"ok", true}});
  EXPECT_EQ(table.Find("t1"), nullptr);
  EXPECT_EQ(table.Find("t2"), nullptr);
  for (const char* kept : {"t3", "t4", "t5", "unknown", "running"}) EXPECT_NE(table.Find(kept), nullptr) << kept;

  // Settled, it counts as finished from then on and goes in its turn.
  table.Finish(*unknown, {{"ok", true}, {"receiptNumber", "0000001"}}, true);
  EXPECT_TRUE(table.Find("unknown")->Settled);
  for (int i = 6; i <= 8; ++i) finish("t" + std::to_string(i), {{"ok", true}});
  EXPECT_EQ(table.Find("unknown"), nullptr);
  EXPECT_EQ(table.Size(), 4u);  // three finished and the running one
}

}  // namespace
