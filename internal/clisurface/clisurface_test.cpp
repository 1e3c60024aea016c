// The command-surface table and the guard that keeps the command tree to it.

#include "internal/clisurface/clisurface.h"

#include <gtest/gtest.h>

#include <set>

namespace vorlane::clisurface {
namespace {

std::unique_ptr<cli::Command> runnable(std::string use) {
  auto c = std::make_unique<cli::Command>();
  c->Use = std::move(use);
  c->Run = [](cli::Command&, const std::vector<std::string>&) -> Error { return nullptr; };
  return c;
}

std::unique_ptr<cli::Command> group(std::string use) {
  auto c = std::make_unique<cli::Command>();
  c->Use = std::move(use);
  return c;
}

TEST(ClisurfaceTable, EveryOperationOnce) {
  EXPECT_EQ(surfaceRows().size(), 60u);
  int exposed = 0;
  std::set<std::string_view> seen;
  for (const surfaceRow& row : surfaceRows()) {
    EXPECT_TRUE(seen.insert(row.Operation).second) << row.Operation;
    if (row.Availability.IsExposed()) ++exposed;
    else EXPECT_EQ(row.Wait, kWaitNone) << row.Operation;
    for (const std::string& name : row.Availability.Names) EXPECT_TRUE(name.starts_with("vorlane ")) << name;
  }
  EXPECT_EQ(exposed, 42);
}

TEST(ClisurfaceTable, Lookups) {
  EXPECT_EQ(CommandWorkspaceScope("vorlane build").value(), "workspace");
  EXPECT_EQ(CommandWorkspaceScope("vorlane draft").value(), "machine");
  EXPECT_EQ(CommandWorkspaceScope("vorlane scaffold").value(), "machine");
  EXPECT_EQ(CommandWorkspaceScope("vorlane version").value(), "machine");
  EXPECT_EQ(CommandWorkspaceScope("vorlane pin").value(), "workspace");
  EXPECT_FALSE(CommandWorkspaceScope("vorlane plugin"));
  EXPECT_FALSE(CommandWorkspaceScope("vorlane help"));
  EXPECT_FALSE(CommandWorkspaceScope("vorlane mytool"));
  // A sole exposure wins over the shared one wherever it stands.
  EXPECT_EQ(CommandOperation("vorlane build").value(), "build");
  EXPECT_EQ(CommandOperation("vorlane inspect").value(), "inspect");
  EXPECT_EQ(CommandOperation("vorlane validate").value(), "validate");
  EXPECT_EQ(OperationWaitDisplay("build"), "own");
  EXPECT_EQ(OperationWaitDisplay("validate"), "steps");
  EXPECT_EQ(OperationWaitDisplay("hover-at-position"), "none");
  EXPECT_EQ(OperationWaitDisplay("no-such-operation"), "");
  EXPECT_EQ(OperationWorkspaceScope("describe-capabilities").value(), "machine");
  EXPECT_EQ(NoWorkspaceWarning("/home/u/src"),
            "/home/u/src is not inside a Vorlane workspace. To make it one, run: vorlane config init --workspace");
}

TEST(ClisurfaceAttach, ChecksInOrder) {
  cli::Command root;
  root.Use = "vorlane";
  EXPECT_EQ(Attach(nullptr, runnable("x"), "version").Text(),
            "clisurface: attaching the \"version\" operation needs both a parent and a command");
  EXPECT_EQ(Attach(&root, nullptr, "version").Text(),
            "clisurface: attaching the \"version\" operation needs both a parent and a command");
  EXPECT_TRUE(Attach(&root, runnable("hover"), "no-such-operation")
                  .Text()
                  .starts_with("clisurface: the command line declares nothing about the \"no-such-operation\" operation"));
  EXPECT_EQ(Attach(&root, runnable("hover"), "hover-at-position").Text(),
            "clisurface: the command line does not carry the \"hover-at-position\" operation, because the request "
            "addresses a cursor position inside a document the caller holds open; a command-line invocation has "
            "neither an open document nor a cursor; attaching a command for it would leave that reason standing "
            "beside a command that exists");
  EXPECT_FALSE(root.HasSubCommands());

  EXPECT_FALSE(Attach(&root, runnable("edit-document <edit> <file>"), "document-edit"));
  cli::Command* plugin = root.AddCommand(group("plugin"));
  EXPECT_EQ(Attach(plugin, runnable("edit-document <edit> <file>"), "document-edit").Text(),
            "clisurface: the command line exposes the \"document-edit\" operation at \"vorlane edit-document\", and "
            "this command's invocation path is \"vorlane plugin edit-document\": rename the command to the declared "
            "path, or change the path the availability table gives");
  EXPECT_FALSE(plugin->HasSubCommands());

  // Both draft commands land under one key; a wrong name lists both paths.
  EXPECT_FALSE(Attach(&root, runnable("draft <kind>"), "scaffold-entity"));
  EXPECT_FALSE(Attach(&root, runnable("scaffold <kind>"), "scaffold-entity"));
  EXPECT_EQ(Attach(&root, runnable("sketch"), "scaffold-entity").Text(),
            "clisurface: the command line exposes the \"scaffold-entity\" operation at \"vorlane draft\" or \"vorlane "
            "scaffold\", and this command's invocation path is \"vorlane sketch\": rename the command to the declared "
            "path, or change the path the availability table gives");
}

TEST(ClisurfaceAttach, GroupsAndContributed) {
  cli::Command root;
  root.Use = "vorlane";
  EXPECT_EQ(AttachGroup(&root, runnable("cache")).Text(),
            "clisurface: \"cache\" is runnable, so it is a capability rather than a grouping command: attach it with "
            "Attach and the operation it carries");
  EXPECT_EQ(AttachGroup(nullptr, group("cache")).Text(),
            "clisurface: attaching a grouping command needs both a parent and a command");
  EXPECT_FALSE(AttachGroup(&root, group("cache")));
  EXPECT_EQ(AttachContributed(&root, nullptr).Text(),
            "clisurface: attaching a contributed command needs both a parent and a command");
  EXPECT_FALSE(AttachContributed(&root, runnable("mytool")));
  EXPECT_EQ(root.Commands().size(), 2u);
}

}  // namespace
}  // namespace vorlane::clisurface
