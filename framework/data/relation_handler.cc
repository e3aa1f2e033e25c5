#include "framework/data/relation_handler.h"

#include <atomic>
#include <optional>
#include <set>
#include <string>

#include "runtime/values/value_factory.h"
#include "store/error_state.h"
#include "store/file_statements.h"
#include "store/thread_files.h"
#include "store/transactions.h"
#include "platform/runtime_lock.h"
#include "toolkit/toolkit.h"

namespace qv::framework {
namespace {

// File-layer property that puts a file into the thread's list for the next transaction.
constexpr int32_t kLogoutListProperty = 0x7301;

std::atomic<int32_t> gRelationPass{1};

// One walk of the relation graph by open, close or scan mode. The handlers reached are
// kept per walk and per thread: a walk on another thread, or one that started while this
// one waited for the user, never makes this one skip a file or visit it twice.
struct PassWalk {
  int32_t number = 0;
  std::set<const RelationHandler*> visited;
  PassWalk* outer = nullptr;
};
thread_local PassWalk* tPass = nullptr;

class PassScope {
 public:
  // A top-level call starts a new pass; a nested call joins the running one (or starts
  // one when it was called on its own).
  explicit PassScope(bool nested) {
    if (nested && tPass != nullptr) {
      walk_ = tPass;
      return;
    }
    own_.number = ++gRelationPass;
    own_.outer = tPass;
    tPass = &own_;
    walk_ = &own_;
  }
  ~PassScope() {
    if (walk_ == &own_) tPass = own_.outer;
  }
  PassScope(const PassScope&) = delete;
  PassScope& operator=(const PassScope&) = delete;

  // True the first time the handler is reached in this pass; marks it.
  bool enter(RelationHandler& handler) {
    if (!walk_->visited.insert(&handler).second) return false;
    handler.LASTTOUCHED = walk_->number;
    return true;
  }

 private:
  PassWalk own_;
  PassWalk* walk_ = nullptr;
};

// The state of one update or delete with its relations: the transaction, the handlers
// enlisted in it, and the records on the walk's stack.
struct RelationWalk {
  bool started = false;  // this walk started the thread's transaction
  bool ended = false;
  int32_t nextMember = 1;
  std::set<std::pair<const RelationHandler*, bool>> enlisted;  // (handler, for a delete)
  std::vector<store::FileDeclaration*> marked;
  // Records being deleted or changed further up the walk: a cycle of relations that leads
  // back to one of them passes it over instead of recursing without end.
  std::set<std::pair<const FileHandler*, std::string>> inProgress;
  RelationWalk* outer = nullptr;
};
thread_local RelationWalk* tWalk = nullptr;

// Makes a walk current for a scope; joins the running one when asked to.
class WalkScope {
 public:
  explicit WalkScope(bool join) {
    if (join && tWalk != nullptr) {
      walk_ = tWalk;
      return;
    }
    own_.outer = tWalk;
    tWalk = &own_;
    walk_ = &own_;
  }
  ~WalkScope() {
    if (walk_ != &own_) return;
    // No path leaves the transaction open.
    if (own_.started && !own_.ended) store::leaveInErrorState(store::rollback());
    for (store::FileDeclaration* file : own_.marked) store::leaveInErrorState(store::setProperty(*file, kLogoutListProperty, 0, "-1"));
    tWalk = own_.outer;
  }
  WalkScope(const WalkScope&) = delete;
  WalkScope& operator=(const WalkScope&) = delete;
  RelationWalk& walk() { return *walk_; }

 private:
  RelationWalk own_;
  RelationWalk* walk_ = nullptr;
};

// Rolls the running walk's transaction back, once.
void abandonTransaction() {
  if (tWalk != nullptr && tWalk->started && !tWalk->ended) {
    tWalk->ended = true;
    store::leaveInErrorState(store::rollback());
  }
}

// The record's identity in its file: its position by record pointer.
std::string recordIdentity(FileHandler& handler) {
  std::string position;
  if (store::positionOf(store::threadInstance(*handler.FILE), position) != 0) position.clear();
  return position;
}

bool inProgress(const FileHandler* handler, const std::string& position) {
  return tWalk != nullptr && !position.empty() && tWalk->inProgress.count({handler, position}) != 0;
}

// Marks a record as being worked on for a scope.
class InProgress {
 public:
  InProgress(const FileHandler* handler, std::string position) : key_(handler, std::move(position)) {
    added_ = tWalk != nullptr && !key_.second.empty() && tWalk->inProgress.insert(key_).second;
  }
  ~InProgress() {
    if (added_ && tWalk != nullptr) tWalk->inProgress.erase(key_);
  }
  InProgress(const InProgress&) = delete;
  InProgress& operator=(const InProgress&) = delete;

 private:
  std::pair<const FileHandler*, std::string> key_;
  bool added_ = false;
};

// Enlists a handler and the handlers its change reaches in the next transaction.
int enlist(RelationHandler& handler, bool forDelete) {
  RelationWalk& walk = *tWalk;
  if (!walk.enlisted.insert({&handler, forDelete}).second) return kStatusOk;
  FileHandler& file = *handler.ME;
  if (file.ensureUsable(kUseOrdinary) != kStatusOk) return kStatusFailed;
  if (handler.USELOGOUT) {
    bool listed = false;
    for (store::FileDeclaration* m : walk.marked) listed = listed || m == file.FILE;
    if (!listed) {
      int32_t error =
          store::setProperty(*file.FILE, kLogoutListProperty, 0, std::to_string(walk.nextMember));
      if (error == store::ErrUnsupportedFunction) {
        handler.USELOGOUT = false;  // the driver has no transactions: go on without
      } else if (error != 0) {
        file.failWith(MsgTransactionFailed);
        return kStatusFailed;
      } else {
        ++walk.nextMember;
        walk.marked.push_back(file.FILE);
      }
    }
  }
  for (const std::unique_ptr<RelationEntry>& r : handler.RELATIONS) {
    int status = kStatusOk;
    uint8_t mode = forDelete ? r->DELETEMODE : r->UPDATEMODE;
    if (mode == RelationModeCascade) {
      status = enlist(*r->FILE, forDelete);
    } else if (mode == RelationModeClear) {
      status = enlist(*r->FILE, false);
    }
    if (status != kStatusOk) return status;
  }
  return kStatusOk;
}

// Enlists the files a change of `top`'s record reaches and starts the transaction over
// them. Without any file that takes part, the change goes on without a transaction.
int beginTransaction(RelationHandler& top, bool forDelete) {
  RelationWalk& walk = *tWalk;
  int status = enlist(top, forDelete);
  if (status != kStatusOk) return status;
  if (walk.marked.empty()) return kStatusOk;
  int32_t error = 0;
  {
    platform::RuntimeLockYield waiting;  // others run while the locks are awaited
    error = store::logout(kRelationLockWait);
  }
  walk.marked.clear();  // LOGOUT emptied the list, whatever its outcome
  if (error != 0) {
    top.ME->failWith(MsgTransactionFailed);
    return kStatusFailed;
  }
  walk.started = true;
  return kStatusOk;
}

// Commits the walk's transaction; a failure is shown as 21.
int commitTransaction(FileHandler& file) {
  RelationWalk& walk = *tWalk;
  if (!walk.started || walk.ended) return kStatusOk;
  walk.ended = true;
  if (store::commit() == 0) return kStatusOk;
  file.failWith(MsgTransactionFailed);
  return kStatusFailed;
}

// True when every pair that differs differs only in letter case (a key that ignores case
// keeps such records together with the matching ones).
bool equalIgnoringCase(const IndexedFieldPairs& pairs, bool leftSide) {
  for (size_t i = 0; i < pairs.pairCount(); ++i) {
    ValueRef* remembered = pairs.buffer(i);
    ResolvedSide right = pairs.right(i);
    if (leftSide) {
      if (pairs.left(i)->compareNoCase(*right) != 0) return false;
    } else if (remembered == nullptr || right->compareNoCase(*remembered) != 0) {
      return false;
    }
  }
  return true;
}

}  // namespace

int32_t relationPass() { return gRelationPass.load(); }

RelationHandler::~RelationHandler() {
  if (ME != nullptr) tearDown();
}

void RelationHandler::setUp(FileHandler& file, bool useTransactions) {
  ME = &file;
  RELATIONS.clear();
  USELOGOUT = useTransactions;
}

void RelationHandler::tearDown() {
  for (std::unique_ptr<RelationEntry>& r : RELATIONS) r->FIELDS.releaseList();
  RELATIONS.clear();
  linkRefs_.clear();
  ME = nullptr;
}

int RelationHandler::keyNumberOf(const store::KeyDeclaration* key) const {
  for (size_t i = 0; i < ME->KEYS.size(); ++i) {
    if (ME->KEYS[i].KEY == key) return static_cast<int>(i) + 1;
  }
  return 0;
}

int RelationHandler::addRelation(RelationHandler& related, const std::vector<std::pair<int, int>>& links,
                                 store::KeyDeclaration* hisKey, uint8_t updateMode, uint8_t deleteMode) {
  if (ME == nullptr || ME->FILE == nullptr || related.ME == nullptr || related.ME->FILE == nullptr ||
      links.empty()) {
    return kStatusFailed;
  }
  store::FileDeclaration& mine = *ME->FILE;
  store::FileDeclaration& his = *related.ME->FILE;
  if (hisKey != nullptr) {
    int k = related.keyNumberOf(hisKey);
    if (k == 0 || static_cast<size_t>(related.ME->componentCount(k)) < links.size()) return kStatusFailed;
  }
  auto fieldRef = [](store::FileDeclaration& file, int n) -> std::unique_ptr<ValueRef> {
    if (n < 1 || n >= file.fieldCount || file.fields[n].typeCode == TypeGroup) return nullptr;
    const store::FieldDeclaration& f = file.fields[n];
    return makeValueRef(file.recordBuffer + f.offset, f.typeCode, f.size, f.places);
  };
  auto entry = std::make_unique<RelationEntry>();
  entry->FILE = &related;
  entry->HISKEY = hisKey;
  entry->UPDATEMODE = updateMode;
  entry->DELETEMODE = deleteMode;
  entry->FIELDS.createList();
  std::vector<std::unique_ptr<ValueRef>> refs;
  for (const auto& [left, right] : links) {
    std::unique_ptr<ValueRef> l = fieldRef(mine, left);
    std::unique_ptr<ValueRef> r = fieldRef(his, right);
    if (l == nullptr || r == nullptr) return kStatusFailed;
    entry->FIELDS.addPair(PairSide(*l, &mine), PairSide(*r, &his));
    refs.push_back(std::move(l));
    refs.push_back(std::move(r));
  }
  for (std::unique_ptr<ValueRef>& r : refs) linkRefs_.push_back(std::move(r));
  RELATIONS.push_back(std::move(entry));
  return kStatusOk;
}

int RelationHandler::undoAutoNumber() { return ME->undoAutoNumber(this); }

int RelationHandler::openAll(bool nested) {
  PassScope pass(nested);
  if (!pass.enter(*this)) return kStatusOk;
  int status = ME->openFile();
  // The main file is physically open on return.
  if (!nested && status == kStatusOk) status = ME->ensureUsable(kUseOrdinary);
  for (size_t i = 0; i < RELATIONS.size() && status == kStatusOk; ++i) {
    status = RELATIONS[i]->FILE->openAll(true);
  }
  return status;
}

int RelationHandler::closeAll(bool nested) {
  PassScope pass(nested);
  if (!pass.enter(*this)) return kStatusOk;
  int status = ME->closeFile();
  for (size_t i = 0; i < RELATIONS.size() && status == kStatusOk; ++i) {
    status = RELATIONS[i]->FILE->closeAll(true);
  }
  return status;
}

void RelationHandler::setFastScan(int on, int propagation) {
  bool nested = (propagation & kFastScanNested) != 0;
  std::optional<PassScope> pass;
  if (propagation != 0) {
    pass.emplace(nested);
    // Each file hears the command once per walk.
    if (!pass->enter(*this)) return;
  }
  std::string answer;
  store::leaveInErrorState(store::sendCommand(*ME->FILE, on == 1 ? "QUICKSCAN=on" : "QUICKSCAN=off", answer));
  if (propagation == 0) return;
  int mode = propagation & 127;
  for (const std::unique_ptr<RelationEntry>& r : RELATIONS) {
    if (mode == 1 && r->HISKEY != nullptr) continue;
    if (mode == 2 && r->HISKEY == nullptr) continue;
    r->FILE->setFastScan(on, propagation | kFastScanNested);
  }
}

void RelationHandler::rememberLinkValues() {
  for (std::unique_ptr<RelationEntry>& r : RELATIONS) r->FIELDS.setBufferFromLeft();
}

int RelationHandler::reportAfterRollback() {
  abandonTransaction();
  ME->reportLastError();
  return kStatusFailed;
}

int RelationHandler::updateWithRelations(bool fromForm) {
  int status = openAll(false);
  if (status != kStatusOk) {
    static_cast<void>(closeAll(false));  // the operation's result is the one returned
    return status;
  }
  int result = kStatusOk;
  {
    WalkScope scope(false);
    if (USELOGOUT) status = beginTransaction(*this, false);
    if (status != kStatusOk) {
      result = status;
    } else if ((status = ME->quietUpdateRecord()) != kStatusOk) {
      if (fromForm && ME->threadState().LASTERROR == MsgChangedElsewhere) {
        ME->recordError(MsgChangedElsewhereForm);  // the form's variant of the message
      }
      abandonTransaction();
      if (status == kStatusFailed) ME->reportLastError();
      uint8_t last = ME->threadState().LASTERROR;
      result = last == MsgChangedElsewhere || last == MsgChangedElsewhereForm ? kStatusFailed : kStatusInvalid;
    } else {
      InProgress self(ME, recordIdentity(*ME));
      for (std::unique_ptr<RelationEntry>& r : RELATIONS) {
        if (!relationModeActs(r->UPDATEMODE) || r->FIELDS.leftEqualsBuffer()) continue;
        status = r->FILE->applyParentUpdate(r->HISKEY, r->FIELDS, r->UPDATEMODE);
        if (status != kStatusOk) {
          abandonTransaction();
          // The linking fields return to the values they had before the change.
          r->FIELDS.setLeftFromBuffer();
          result = status;
          break;
        }
      }
      if (result == kStatusOk) result = commitTransaction(*ME);
    }
  }
  static_cast<void>(closeAll(false));  // the operation's result is the one returned
  return result;
}

int RelationHandler::deleteRecord(bool ask) {
  if (ask && ME->failWith(MsgConfirmDelete) != kStatusOk) return kStatusFailed;
  int result = kStatusOk;
  // The record to delete, taken once: a failed pass rolls back and leaves the file without a
  // current record, and a try again must delete this record, not whatever is current then.
  const std::string kept = ME->currentPosition();
  for (;;) {
    tk::setWaitCursor(true);
    result = kStatusOk;
    int status = openAll(false);
    if (status != kStatusOk) {
      tk::setWaitCursor(false);
      static_cast<void>(closeAll(false));  // the operation's result is the one returned
      return status;
    }
    bool retry = true;
    {
      WalkScope scope(false);
      if (USELOGOUT && beginTransaction(*this, true) != kStatusOk) {
        result = kStatusFailed;
        retry = false;
      } else if (ME->rereadAt(kept) != kStatusOk) {
        // The record cannot be read again (deleted or changed by another station): nothing
        // is deleted.
        ME->recordError(MsgDeleteFailed);
        result = reportAfterRollback();
      } else {
        InProgress self(ME, recordIdentity(*ME));
        for (std::unique_ptr<RelationEntry>& r : RELATIONS) {
          if (!relationModeActs(r->DELETEMODE)) continue;
          status = r->FILE->applyParentDelete(r->HISKEY, r->FIELDS, r->DELETEMODE);
          if (status != kStatusOk) {
            abandonTransaction();
            result = status;
            retry = false;
            break;
          }
        }
        if (result == kStatusOk) {
          if (store::deleteRecord(store::threadInstance(*ME->FILE)) != 0) {
            ME->recordError(MsgDeleteFailed);
            result = reportAfterRollback();
          } else {
            result = commitTransaction(*ME);
          }
        }
      }
    }
    // After a failure the record is current again, so that a later delete of it (the form's
    // own try again, or the list's) finds it; one that cannot read it says so itself.
    if (result != kStatusOk) static_cast<void>(ME->rereadAt(kept));
    tk::setWaitCursor(false);
    static_cast<void>(closeAll(false));  // the operation's result is the one returned
    if (result == kStatusOk || !retry) break;
    if (ME->failWith(MsgRetryDelete) != kStatusOk) break;
  }
  return result;
}

int RelationHandler::applyParentUpdate(store::KeyDeclaration* key, IndexedFieldPairs& pairs, uint8_t mode) {
  return walkRelated(key, pairs, mode, false);
}

int RelationHandler::applyParentDelete(store::KeyDeclaration* key, IndexedFieldPairs& pairs, uint8_t mode) {
  return walkRelated(key, pairs, mode, true);
}

int RelationHandler::collectRelated(store::KeyDeclaration* key, IndexedFieldPairs& pairs, uint8_t mode,
                                    bool forDelete, std::vector<std::string>& found) {
  store::FileDeclaration& file = store::threadInstance(*ME->FILE);
  store::leaveInErrorState(store::clearRecord(file));
  // The related records carry the parent's values: its current ones for a delete, the
  // remembered (old) ones for an update.
  if (forDelete) {
    pairs.setRightFromLeft();
  } else {
    pairs.setRightFromBuffer();
  }
  int32_t error = 0;
  bool noCase = false;
  if (key != nullptr) {
    int k = keyNumberOf(key);
    noCase = k != 0 && ME->KEYS[k - 1].NOCASE;
    ME->clearKeyTail(k, static_cast<int>(pairs.pairCount()) + 1);
    store::KeyDeclaration* mine = store::threadInstanceKey(file, key);
    error = mine != nullptr ? store::setKeyFromBuffer(*mine) : store::ErrInvalidKeyFile;
  } else {
    error = store::setFile(file);  // no key: every record is looked at
  }
  if (error != 0) {
    ME->recordError(MsgReadFailed);
    return reportAfterRollback();
  }
  for (;;) {
    if (ME->quietReadNext() != kStatusOk) {
      if (ME->atEnd()) return kStatusOk;
      return reportAfterRollback();  // a read error, or a record held by another station
    }
    bool related = forDelete ? pairs.leftEqualsRight() : pairs.rightEqualsBuffer();
    if (!related) {
      if (key == nullptr || (noCase && equalIgnoringCase(pairs, forDelete))) continue;
      return kStatusOk;  // past the related records in key order
    }
    std::string position = recordIdentity(*ME);
    if (inProgress(ME, position)) continue;
    found.push_back(std::move(position));
    if (mode == RelationModeRestrict) return kStatusOk;  // one is enough to refuse
  }
}

int RelationHandler::walkRelated(store::KeyDeclaration* key, IndexedFieldPairs& pairs, uint8_t mode,
                                 bool forDelete) {
  if (!relationModeActs(mode)) return kStatusOk;
  if (ME->ensureUsable(kUseOrdinary) != kStatusOk) {
    abandonTransaction();
    return kStatusFailed;
  }
  WalkScope scope(true);
  const std::vector<std::unique_ptr<ValueRef>> remembered = pairs.copyBuffers();
  uint16_t kept = ME->keepFileState();
  std::vector<std::string> found;
  int result = collectRelated(key, pairs, mode, forDelete, found);
  if (result == kStatusOk && mode == RelationModeRestrict && !found.empty()) {
    ME->recordError(forDelete ? MsgRestrictedDelete : MsgRestrictedUpdate);
    result = reportAfterRollback();
    if (!forDelete) pairs.setLeftFromBuffer();  // the parent's linking fields get their old values
  }
  // The related records are acted on after they were all found, each read again first: a
  // record whose key changes, or that a nested walk changed or deleted, is neither missed
  // nor done twice.
  store::FileDeclaration& file = store::threadInstance(*ME->FILE);
  for (size_t i = 0; i < found.size() && result == kStatusOk && mode != RelationModeRestrict; ++i) {
    if (inProgress(ME, found[i])) continue;
    int32_t error = store::regetFile(file, found[i]);
    if (error == store::ErrRecordNotAvailable || error == store::ErrRecordNotFound) continue;  // gone
    if (error != 0) {
      ME->recordError(MsgReadFailed);
      result = reportAfterRollback();
      break;
    }
    pairs.restoreBuffers(remembered);
    if (!(forDelete ? pairs.leftEqualsRight() : pairs.rightEqualsBuffer())) continue;
    InProgress working(ME, found[i]);
    if (forDelete && mode == RelationModeCascade) {
      result = cascadeDeleteCurrent();
    } else {
      rememberLinkValues();
      if (mode == RelationModeClear) {
        pairs.clearRight();
      } else {
        pairs.setRightFromLeft();
      }
      result = updateAfterLinkChange();
    }
  }
  pairs.restoreBuffers(remembered);
  ME->putBackFileState(kept, true);
  return result == kStatusOk ? kStatusOk : kStatusFailed;
}

int RelationHandler::cascadeDeleteCurrent() {
  for (std::unique_ptr<RelationEntry>& r : RELATIONS) {
    if (!relationModeActs(r->DELETEMODE)) continue;
    int status = r->FILE->applyParentDelete(r->HISKEY, r->FIELDS, r->DELETEMODE);
    if (status != kStatusOk) return status;
  }
  if (store::deleteRecord(store::threadInstance(*ME->FILE)) != 0) {
    ME->recordError(MsgDeleteFailed);
    return reportAfterRollback();
  }
  return kStatusOk;
}

int RelationHandler::updateAfterLinkChange() {
  for (std::unique_ptr<RelationEntry>& r : RELATIONS) {
    if (!relationModeActs(r->UPDATEMODE) || r->FIELDS.leftEqualsBuffer()) continue;
    if (r->FILE->applyParentUpdate(r->HISKEY, r->FIELDS, r->UPDATEMODE) != kStatusOk) {
      r->FIELDS.setLeftFromBuffer();
      return kStatusFailed;
    }
  }
  int status = ME->quietUpdateRecord();
  if (status == kStatusOk) return kStatusOk;
  if (status != kStatusFailed) {
    // Validation (which shows its own messages) or a file that could not be used (already
    // shown): nothing recorded to show again.
    abandonTransaction();
    return kStatusFailed;
  }
  return reportAfterRollback();
}

}  // namespace qv::framework
