// Links an ordinary user puts where greening writes: a link at each component of each
// destination path, before greening or between greening and ungreening, is refused with
// the path named, and nothing past it is written, copied, listed or deleted; a folder
// cannot be swapped for a link while a write below it is under way.
#include <gtest/gtest.h>

#include "record/mark.h"
#include "tests/host/green_fixture.h"

namespace fl {
namespace {

using test::GreenBench;
using test::kRoot;

constexpr TextView kPublic = u"C:\\Users\\Public\\Documents";

// Every place below the destinations where greening writes (64-bit Windows, the bench's
// files): the styles' folders, and the copies' own names.
struct Place {
  Text path;
  bool file;  // a copy's own name: ungreening removes a link there, not what it leads to
};
std::vector<Place> LinkPlaces() {
  const Text styles = Text(kPublic) + u"\\Embarcadero";
  return {{styles, false},
          {styles + u"\\Studio", false},
          {styles + u"\\Studio\\22.0", false},
          {styles + u"\\Studio\\22.0\\Styles", false},
          {styles + u"\\Studio\\22.0\\Styles\\FMX", false},
          {styles + u"\\Studio\\22.0\\Styles\\Win10IDE_Dark.vsf", true},
          {u"C:\\Windows\\SysWOW64\\gds32.dll", true},
          {u"C:\\Windows\\Sysnative\\ibclient64.dll", true},
          {u"C:\\Windows\\Fonts\\Hack-Bold.ttf", true}};
}

enum class Procedure { Green, UnGreenWithRecord, UnGreenWithoutRecord };

const char* Name(Procedure run) {
  switch (run) {
    case Procedure::Green:
      return "green";
    case Procedure::UnGreenWithRecord:
      return "ungreen with a record";
    case Procedure::UnGreenWithoutRecord:
      return "ungreen without a record";
  }
  return "";
}

// The bench greened, and for an ungreening without a record its mark gone: the folder is
// then greened as an earlier version left it.
void Prepare(GreenBench& b, TMainForm& f, Procedure run) {
  if (run == Procedure::Green) return;
  f.ButtonGreen.Click();
  ASSERT_TRUE(f.LastOutcome.completed);
  ASSERT_EQ(f.LastOutcome.failures, std::vector<Text>{});
  if (run == Procedure::UnGreenWithoutRecord) {
    ASSERT_TRUE(RemoveMark(b.m.registry, kRoot));
    b.GreenedByAnEarlierVersion();
  }
}

void Act(TMainForm& f, Procedure run) {
  if (run == Procedure::Green)
    f.ButtonGreen.Click();
  else
    f.ButtonUnGreen.Click();
}

// The failures and the fatal step's detail, one text.
Text Said(const Outcome& o) {
  Text all = o.fatal_detail;
  for (const Text& failure : o.failures)
    all += u"\n" + failure;
  return all;
}

TEST(LinkSafety, ALinkOnTheWayIsRefusedByNameAndNothingPastItChanges) {
  for (Procedure run :
       {Procedure::Green, Procedure::UnGreenWithRecord, Procedure::UnGreenWithoutRecord})
    for (const auto& [place, file] : LinkPlaces()) {
      if (file && run != Procedure::Green) continue;
      SCOPED_TRACE(std::string(Name(run)) + ": " + ToUtf8(place));
      GreenBench b(true);
      TMainForm& f = b.Start();
      Prepare(b, f, run);
      // What lies past the link: another folder's own files, as the fake keeps them below.
      b.m.files.AddFile(place + u"\\theirs.dll", "theirs");
      b.m.files.MakeLink(place);
      b.m.files.breaches.clear();
      Act(f, run);
      EXPECT_EQ(test::Utf8All(b.m.files.breaches), test::Utf8All({}));
      EXPECT_TRUE(ContainsNoCase(Said(f.LastOutcome), place)) << ToUtf8(Said(f.LastOutcome));
      EXPECT_EQ(b.m.files.Content(place + u"\\theirs.dll"), "theirs");
    }
}

// A user who swaps any folder on the way for a link just before each write, copy or delete
// below the destinations finds every one of them held.
TEST(LinkSafety, NoFolderOnTheWayCanBeSwappedWhileAChangeBelowItIsUnderWay) {
  for (Procedure run :
       {Procedure::Green, Procedure::UnGreenWithRecord, Procedure::UnGreenWithoutRecord}) {
    SCOPED_TRACE(Name(run));
    GreenBench b(true);
    TMainForm& f = b.Start();
    Prepare(b, f, run);
    int tried = 0, swapped = 0;
    b.m.files.before_change = [&](TextView path) {
      for (TextView root : {kPublic, TextView(u"C:\\Windows")}) {
        if (!StartsWith(path, Text(root) + u"\\")) continue;
        for (size_t at = path.find(u'\\', root.size() + 1); at != TextView::npos;
             at = path.find(u'\\', at + 1)) {
          ++tried;
          swapped += b.m.files.SwapForLink(path.substr(0, at));
        }
      }
    };
    Act(f, run);
    b.m.files.before_change = nullptr;
    EXPECT_GT(tried, 0);
    EXPECT_EQ(swapped, 0);
    EXPECT_EQ(test::Utf8All(b.m.files.breaches), test::Utf8All({}));
    EXPECT_EQ(test::Utf8All(f.LastOutcome.failures), test::Utf8All({}));
    EXPECT_TRUE(f.LastOutcome.completed);
  }
}

// In the program folder, a link that appears at a folder greening rewrites into or copies
// from, or among the files it copies, once the folder's check before the run has passed
// (made as the record is written), is refused with its path, and the far side stays as it
// was.
TEST(LinkSafety, LinksInTheProgramFolderAreNotFollowed) {
  struct Case {
    TextView place;  // below the program folder
    bool fatal;      // the run ends at that step; else a failure the run goes on after
  };
  const Case cases[] = {
      {u"Extra\\dbExpress", true}, {u"Extra\\FireDAC", true},  {u"bin", true},
      {u"Extra\\ConfigOrg", true}, {u"Extra\\Styles", false},  {u"Extra\\Styles\\FMX", false},
      {u"Extra\\Fonts", false},    {u"Extra\\SysWOW64", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(ToUtf8(c.place));
    GreenBench b(true);
    TMainForm& f = b.Start();
    const Text place = Text(kRoot) + u"\\" + Text(c.place);
    bool made = false;
    b.m.files.before_change = [&](TextView path) {
      if (made || !StartsWith(path, Text(GreenBench::kProtected) + u"\\records\\")) return;
      made = true;
      b.m.files.AddFile(place + u"\\theirs.ini", "theirs");
      b.m.files.MakeLink(place);
    };
    f.ButtonGreen.Click();
    b.m.files.before_change = nullptr;
    ASSERT_TRUE(made);
    EXPECT_EQ(test::Utf8All(b.m.files.breaches), test::Utf8All({}));
    EXPECT_EQ(f.LastOutcome.Fatal(), c.fatal);
    EXPECT_TRUE(ContainsNoCase(Said(f.LastOutcome), place)) << ToUtf8(Said(f.LastOutcome));
    EXPECT_EQ(b.m.files.Content(place + u"\\theirs.ini"), "theirs");
  }
}

}  // namespace
}  // namespace fl
