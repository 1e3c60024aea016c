#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "pkg/errors/errors.h"
#include "pkg/errors/errors_internal.h"

namespace vorlane::errors {
namespace {

// The exact stop message as a death-test pattern: the whole of standard error.
std::string exactly(std::string_view message) {
  std::string out = "^";
  for (char c : message) {
    if (std::string_view("\\^$.|?*+()[]{}").find(c) != std::string_view::npos) out += '\\';
    out += c;
  }
  return out + "\n$";
}

// Conditions registered by this file in the test process; the codes are not real ones.
const Identity& plainCondition() {
  static const Identity id = Register("test-registry-plain", "the plain test condition", "E9101", "", 1, "");
  return id;
}
const Identity& notedCondition() {
  static const Identity id =
      Register("test-registry-noted", "the plain test condition", "E9102",
               " raised once the planned check lands ", 4, "an invariant of the program");
  return id;
}

// A node that looks like a registered condition without having been registered.
class lookalike final : public CodedError {
 public:
  std::string Text() const override { return "the plain test condition"; }
  std::string ErrorCode() const override { return "test-registry-plain"; }
  std::string ErrorShortCode() const override { return "E9101"; }
};

class registryLayer final : public ErrorNode {
 public:
  registryLayer(std::string text, Error cause) : text_(std::move(text)), cause_(std::move(cause)) {}
  std::string Text() const override { return text_; }
  Unwrapped Unwrap() const override { return Unwrapped::One(cause_); }

 private:
  std::string text_;
  Error cause_;
};

TEST(RegistryTest, RegisteredConditionIsAnErrorComparedByIdentity) {
  const Identity& plain = plainCondition();
  const Identity& noted = notedCondition();
  EXPECT_EQ(plain.Text(), "the plain test condition");
  EXPECT_EQ(plain.ErrorCode(), "test-registry-plain");
  EXPECT_EQ(plain.ErrorShortCode(), "E9101");

  Error asError = plain;
  EXPECT_EQ(asError.Text(), "the plain test condition");
  const CodedError* coded = As<CodedError>(Error::Make<registryLayer>("outer", plain));
  ASSERT_NE(coded, nullptr);
  EXPECT_EQ(coded->ErrorShortCode(), "E9101");

  EXPECT_TRUE(Is(Error::Make<registryLayer>("outer", plain), plain));
  EXPECT_NE(plain, noted) << "same message, different condition";
  EXPECT_FALSE(Is(plain, noted));
  EXPECT_FALSE(Is(Error::Make<lookalike>(), plain)) << "equal content is not the same condition";
}

TEST(RegistryTest, LookupsAreExactAndCaseSensitive) {
  plainCondition();
  Condition want{"test-registry-plain", "E9101", "the plain test condition"};
  EXPECT_EQ(ConditionByCode("test-registry-plain"), want);
  EXPECT_EQ(ConditionByShortCode("E9101"), want);

  EXPECT_EQ(ConditionByCode("Test-Registry-Plain"), std::nullopt);
  EXPECT_EQ(ConditionByCode("test-registry"), std::nullopt);
  EXPECT_EQ(ConditionByShortCode("e9101"), std::nullopt);
  EXPECT_EQ(ConditionByShortCode("e0146"), std::nullopt);
  EXPECT_EQ(ConditionByShortCode(""), std::nullopt);
}

TEST(RegistryTest, NonBlankNoteAndGivenReasonPass) {
  const Identity& noted = notedCondition();
  EXPECT_EQ(ConditionByShortCode("E9102")->Code, "test-registry-noted");
  EXPECT_EQ(noted.ErrorCode(), "test-registry-noted");
}

TEST(RegistryTest, IdentityOfAnyOtherErrorNamesNothing) {
  Identity none;
  EXPECT_FALSE(none);
  EXPECT_FALSE(Error(none));
  Identity other(New("boom"));
  EXPECT_TRUE(other);
  EXPECT_EQ(other.Text(), "boom");
  EXPECT_EQ(other.ErrorCode(), "");
  EXPECT_EQ(other.ErrorShortCode(), "");
}

TEST(RegistryTest, ShortCodeShape) {
  struct Case {
    std::string_view text;
    bool want;
  } cases[] = {
      {"E0001", true},   {"E9999", true},   {"e0146", false}, {"E146", false},
      {"E01460", false}, {"E014a", false},  {"", false},      {"E", false},
      {"F0146", false},  {" E0146", false}, {"E01 6", false}, {"E０１４６", false},
  };
  for (const Case& c : cases) EXPECT_EQ(wellFormedShortCode(c.text), c.want) << c.text;
}

TEST(RegistryTest, ReasonRequiredForPlacesTwoToFour) {
  struct Case {
    RulePlace place;
    std::string_view reason;
    bool want;
  } cases[] = {
      {1, "", false},  {1, " ", false},     {2, "", true},
      {3, " ", true},  {4, "\t\r\n", true}, {3, "\u00a0\u3000", true},
      {2, "x", false}, {4, " why ", false}, {0, "", false},
      {5, "", false},  {255, "", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(carriesNoReason(c.place, c.reason), c.want) << int(c.place) << " " << c.reason;
  }
}

TEST(RegistryTest, RetiredShortCodesAreIndexedWithTheirNotes) {
  std::span<const retirement> rows = retiredShortCodes();
  ASSERT_EQ(rows.size(), 28u);
  std::set<std::string_view> seen;
  for (const retirement& row : rows) {
    EXPECT_TRUE(seen.insert(row.shortCode).second) << row.shortCode;
    EXPECT_EQ(RetiredShortCode(row.shortCode), std::string(row.note));
  }
  EXPECT_EQ(rows.front().shortCode, "E0002");
  EXPECT_EQ(rows.back().shortCode, "E0322");
  EXPECT_EQ(
      RetiredShortCode("E0002"),
      "It named a catalog lookup that fails while the graph's static contracts are checked \u2014 a fault "
      "in the compiler rather than in an authored document \u2014 and the condition raised when a build "
      "resolves a component type the catalog it reads then holds no entry for reports that state now, and "
      "its code is `E0154`.");
  EXPECT_EQ(
      RetiredShortCode("E0166"),
      "It named the file a Release's `parameters: { $import: \u2026 }` points at when that file could not "
      "be read or its bytes did not parse; a file that yields no document is one condition wherever the "
      "path was written, and its code is `E0175`.");
  EXPECT_EQ(RetiredShortCode("E0230"),
            "The condition this number named was withdrawn, and no build reports it.");
  EXPECT_EQ(RetiredShortCode("e0002"), std::nullopt);
  EXPECT_EQ(RetiredShortCode("E0001"), std::nullopt);
}

TEST(RegistryTest, IndexRetirementsKeepsValidRows) {
  const retirement rows[] = {{"E0010", "First note."}, {"E0003", "  Second note.  "}};
  retiredIndexMap index = indexRetirements(rows);
  EXPECT_EQ(index, (retiredIndexMap{{"E0003", "  Second note.  "}, {"E0010", "First note."}}));
  EXPECT_TRUE(indexRetirements({}).empty());
}

using RegistryDeathTest = ::testing::Test;

TEST_F(RegistryDeathTest, IndexRetirementsStopsOnBadRows) {
  struct Case {
    const char* name;
    std::vector<retirement> rows;
    std::string message;
  } cases[] = {
      {"malformed",
       {{"E0001", "Fine."}, {"E02", "Fine."}},
       "errors: the retirement record declares the malformed short code \"E02\"; a short code is the letter "
       "E "
       "followed by exactly four decimal digits, and a value of another shape matches no registration, so "
       "the "
       "number it was meant to keep retired is free again"},
      {"empty note",
       {{"E0001", ""}},
       "errors: the retirement record declares the short code \"E0001\" with no note; the note is published "
       "beside the code a reader quotes, so an empty one publishes a retired number and tells that reader "
       "nothing"},
      {"blank note",
       {{"E0001", " \t\u00a0"}},
       "errors: the retirement record declares the short code \"E0001\" with no note; the note is published "
       "beside the code a reader quotes, so an empty one publishes a retired number and tells that reader "
       "nothing"},
      {"line feed",
       {{"E0001", "One.\nTwo."}},
       "errors: the retirement record's note for short code \"E0001\" spans more than one line, which ends "
       "the "
       "list item it publishes into and spills the rest onto the page as prose; write the note as a single "
       "sentence"},
      {"carriage return",
       {{"E0001", "One.\rTwo."}},
       "errors: the retirement record's note for short code \"E0001\" spans more than one line, which ends "
       "the "
       "list item it publishes into and spills the rest onto the page as prose; write the note as a single "
       "sentence"},
      {"twice",
       {{"E0001", "One."}, {"E0002", "Two."}, {"E0001", "Three."}},
       "errors: the retirement record declares the short code \"E0001\" twice, so a lookup keyed on it has "
       "two "
       "answers and takes whichever was written second"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_DEATH(indexRetirements(c.rows), exactly(c.message));
  }
}

TEST_F(RegistryDeathTest, RegisterStopsOnEachFaultInOrder) {
  const std::string retiredNote(*RetiredShortCode("E0002"));
  struct Case {
    const char* name;
    std::function<void()> call;
    std::string message;
  } cases[] = {
      {"empty code", [] { Register("", "", "", "   ", 3, ""); },
       "errors: Register called with an empty code"},
      {"empty message", [] { Register("test-death-a", "", "", "", 1, ""); },
       "errors: Register called with an empty message for code \"test-death-a\""},
      {"same code twice, before the short code is looked at",
       [] {
         Register("test-death-twice", "m", "E9201", "", 1, "");
         Register("test-death-twice", "m", "E14", "", 1, "");
       },
       "errors: Register called twice for code \"test-death-twice\""},
      {"empty short code", [] { Register("test-death-a", "m", "", "", 1, ""); },
       "errors: Register called with an empty short code for code \"test-death-a\""},
      {"lower-case letter", [] { Register("test-death-a", "m", "e0146", "", 1, ""); },
       "errors: Register called with a malformed short code \"e0146\" for code \"test-death-a\"; a short "
       "code is "
       "the letter E followed by exactly four decimal digits"},
      {"three digits", [] { Register("test-death-a", "m", "E146", "", 1, ""); },
       "errors: Register called with a malformed short code \"E146\" for code \"test-death-a\"; a short code "
       "is "
       "the letter E followed by exactly four decimal digits"},
      {"five digits", [] { Register("test-death-a", "m", "E01460", "", 1, ""); },
       "errors: Register called with a malformed short code \"E01460\" for code \"test-death-a\"; a short "
       "code "
       "is the letter E followed by exactly four decimal digits"},
      {"a letter among the digits", [] { Register("test-death-a", "m", "E014a", "", 1, ""); },
       "errors: Register called with a malformed short code \"E014a\" for code \"test-death-a\"; a short "
       "code is "
       "the letter E followed by exactly four decimal digits"},
      {"blank note, ahead of a missing reason", [] { Register("test-death-a", "m", "E9202", "   ", 3, ""); },
       "errors: Register called with a blank declared-ahead note for code \"test-death-a\"; a condition "
       "nothing "
       "raises reaches the published reference only by naming the work that will raise it, so a note "
       "carrying "
       "no text would publish the condition and tell a reader nothing; write the note, or leave the field "
       "unset "
       "and let the condition be reported as unraised"},
      {"reason of one space", [] { Register("test-death-a", "m", "E9202", "", 3, " "); },
       "errors: Register called with a rule place whose reason says nothing for code \"test-death-a\"; a "
       "place "
       "that is a departure from a rule over authored input is a claim about this condition, and a claim "
       "with no "
       "reason behind it moves the condition out of the count of rules not yet expressed as the dispatch's "
       "own "
       "while saying nothing about why; write the reason, or declare the place the condition is actually in"},
      {"missing reason, ahead of a retired number", [] { Register("test-death-a", "m", "E0002", "", 2, ""); },
       "errors: Register called with a rule place whose reason says nothing for code \"test-death-a\"; a "
       "place "
       "that is a departure from a rule over authored input is a claim about this condition, and a claim "
       "with no "
       "reason behind it moves the condition out of the count of rules not yet expressed as the dispatch's "
       "own "
       "while saying nothing about why; write the reason, or declare the place the condition is actually in"},
      {"short code taken",
       [] {
         Register("test-death-holder", "m", "E9203", "", 1, "");
         Register("test-death-taker", "m", "E9203", "", 1, "");
       },
       "errors: Register called with short code \"E9203\" for code \"test-death-taker\", which is already "
       "registered for code \"test-death-holder\"; short codes are handed out from E0001 upward and never "
       "reused, so take the next number above the highest already allocated"},
      {"retired short code", [] { Register("test-death-a", "m", "E0002", "", 1, ""); },
       "errors: Register called with the retired short code \"E0002\" for code \"test-death-a\"; a retired "
       "number is never handed to a different condition, so a short code quoted from an old report is never "
       "sent somewhere else. " +
           retiredNote +
           " Take the next number above the highest already allocated, counting the retired ones"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_DEATH(c.call(), exactly(c.message));
  }
}

TEST_F(RegistryDeathTest, RaiseAndOccurrenceRefuseWhatRegisterDidNotProduce) {
  struct Case {
    const char* name;
    std::function<void()> call;
    std::string message;
  } cases[] = {
      {"Raise, no condition", [] { Raise(kOpsError, Identity(), "m", {}); },
       "errors: Raise called with a nil condition; pass the identity the condition's Register call returned, "
       "or "
       "call Unidentified if the failure names no registered condition"},
      {"Raise, plain error", [] { Raise(kOpsError, Identity(New("boom")), "m", {}); },
       "errors: Raise called with a condition no Register call produced; a type that embeds Identity "
       "satisfies "
       "the interface without registering anything, so pass the value the condition's Register call "
       "returned, or "
       "call Unidentified if the failure names no registered condition"},
      {"Raise, look-alike condition", [] { Raise(kOpsError, Identity(Error::Make<lookalike>()), "m", {}); },
       "errors: Raise called with a condition no Register call produced; a type that embeds Identity "
       "satisfies "
       "the interface without registering anything, so pass the value the condition's Register call "
       "returned, or "
       "call Unidentified if the failure names no registered condition"},
      {"Raise, condition behind a wrapper",
       [] { Raise(kOpsError, Identity(Error::Make<registryLayer>("outer", plainCondition())), "m", {}); },
       "errors: Raise called with a condition no Register call produced; a type that embeds Identity "
       "satisfies "
       "the interface without registering anything, so pass the value the condition's Register call "
       "returned, or "
       "call Unidentified if the failure names no registered condition"},
      {"Occurrence, no condition", [] { (void)Occurrence(Identity(), "t"); },  // dies before it returns
       "errors: Occurrence called with a nil condition; pass the identity the condition's Register call "
       "returned, "
       "or call Unidentified if the failure names no registered condition"},
      {"Occurrence, look-alike condition", [] { (void)Occurrence(Identity(Error::Make<lookalike>()), "t"); },
       "errors: Occurrence called with a condition no Register call produced; a type that embeds Identity "
       "satisfies the interface without registering anything, so pass the value the condition's Register "
       "call "
       "returned, or call Unidentified if the failure names no registered condition"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_DEATH(c.call(), exactly(c.message));
  }
}

}  // namespace
}  // namespace vorlane::errors
