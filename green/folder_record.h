// The program folder's record of the machine's prior state and its mark, as the green and
// ungreen procedures use them: taken before greening's first change, put back by ungreening.
#pragma once

#include "green/effects.h"
#include "record/mark.h"
#include "record/prior_state.h"

namespace fl {

// What the folder's mark and record say, read before a run changes anything.
struct RecordFinding {
  bool marked = false;  // the folder has a mark of greening
  // No mark, but greened all the same (the version key's RootDir is this folder): by an
  // earlier version, whose record lay where any user can write and is never used, or by
  // another tool.
  bool earlier = false;
  GreenMark mark;
  RecordTrust trust = RecordTrust::None;
  Text path;         // the record the mark names, when it names one
  PriorState state;  // when trusted
  bool Greened() const { return marked || earlier; }
  bool Trusted() const { return trust == RecordTrust::Trusted; }
};
RecordFinding FindRecord(const ProcedureContext& ctx);

// Before greening's first change: records the prior state of the targets (GreenTargets) in
// the protected folder and then marks the folder with the record's name and SHA-256, unless
// the folder is greened already (the state before the first greening is the one to go back
// to; greened without a trusted record, the mark says so; a trusted record gains what this
// greening writes that it does not list yet). True when a record was taken.
// Throws when it cannot be taken or written; a record whose mark could not be written goes
// again.
bool RecordPriorState(const ProcedureContext& ctx, const Targets& targets);

// Moves a record the mark does not vouch for aside, kept under a name that says so; the
// new path, empty when it could not be moved.
Text SetRecordAside(const ProcedureContext& ctx, TextView path);

// Adds what greening registered to the trusted record, so that ungreening unregisters
// exactly that with the same tools: the record is written anew and the mark then vouches
// for it. A record without the list of registrations stays as it is: ungreening then goes
// by each file's kind. False when it stays. Throws when the record cannot be written.
bool RecordRegistrations(const ProcedureContext& ctx,
                         const std::vector<RecordedRegistration>& registrations);

// Adds the descriptors of files and folders of the program folder, read before greening
// changes them, to the trusted record (one already there stays: the first is the one to go
// back to); the record is written anew and the mark then vouches for it. False when there
// is no trusted record. Throws when the record cannot be written.
bool RecordSecurities(const ProcedureContext& ctx, const std::vector<RecordedSecurity>& before);
// Writes the trusted record found, changed, under a new name, marks it, removes the old one.
void RewriteRecord(const ProcedureContext& ctx, const RecordFinding& found);

// Puts the trusted record back and compares; when all came back, removes the mark and then
// the record. What could not be put back, one line each (mark and record stay).
std::vector<Text> PutBackPriorState(const ProcedureContext& ctx, const RecordFinding& found);

}  // namespace fl
