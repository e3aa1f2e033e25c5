#pragma once
// The relation handler: one per data file, wrapping the file's FileHandler together with
// its relations to other files. Procedures open, close, update and delete records through
// it, and it keeps referential integrity: when the linking fields of a record change or
// the record is deleted, the related records are cleared, changed in step, or protected,
// recursively through the relation graph, inside one file-layer transaction when the
// driver supports them.
//
// Status codes are the file handler's: 0 success, 1 validation failed, 3 not usable,
// 5 failed.

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "framework/data/file_handler.h"
#include "framework/data/relation_entry.h"

namespace qv::framework {

// Catalogue ids the relation handler raises.
enum RelationMessage : uint16_t {
  MsgConfirmDelete = 9,
  MsgDeleteFailed = 11,
  MsgTransactionFailed = 21,
  MsgRestrictedDelete = 30,
  MsgRestrictedUpdate = 31,
  MsgRetryDelete = 33,
  MsgChangedElsewhereForm = 7,
};

// Seconds a transaction waits for the locks of its files.
inline constexpr int32_t kRelationLockWait = 2;

// Bit of setFastScan's propagation value that marks a call made by another handler.
inline constexpr int kFastScanNested = 128;

// The process-wide relation pass counter: increased by every top-level open, close and
// scan-mode walk.
int32_t relationPass();

class RelationHandler : public RelatedDelete {
 public:
  RelationHandler() = default;
  virtual ~RelationHandler();
  RelationHandler(const RelationHandler&) = delete;
  RelationHandler& operator=(const RelationHandler&) = delete;

  void setUp(FileHandler& file, bool useTransactions);

  // Adds a relation to `related`. `links` are pairs of field numbers (1-based in the record
  // layouts): a field of this file and the related file's field it matches. `hisKey`, when
  // given, is a key of the related file, declared with its handler, whose leading
  // components are the related fields in link order. Returns 0, or 5 when the relation
  // cannot work (no links, a field or key that does not belong, more links than the key
  // has components, a handler not set up).
  [[nodiscard]] int addRelation(RelationHandler& related, const std::vector<std::pair<int, int>>& links,
                  store::KeyDeclaration* hisKey, uint8_t updateMode, uint8_t deleteMode);

  // Virtual operations, in slot order.
  // Deletes the record that automatic numbering added, with its relations.
  [[nodiscard]] virtual int undoAutoNumber();
  [[nodiscard]] virtual int closeAll(bool nested);
  // Deletes the current record with the related records; ask: confirm with the user first.
  [[nodiscard]] int deleteRecord(bool ask) override;
  // On the related file's handler: acts on the records related to the parent's record that
  // is being deleted.
  [[nodiscard]] virtual int applyParentDelete(store::KeyDeclaration* key, IndexedFieldPairs& pairs, uint8_t mode);
  virtual void tearDown();
  [[nodiscard]] virtual int openAll(bool nested);
  virtual void rememberLinkValues();
  // Sends "QUICKSCAN=on" (on exactly 1) or "QUICKSCAN=off" to the file and, by propagation
  // (0 none; low bits 1 relations without a key, 2 relations with a key, else all), to the
  // related files, each once.
  virtual void setFastScan(int on, int propagation);
  // Stores the changed record and carries a change of its linking fields to the related
  // records; fromForm: a change made by another station is reported for a form.
  [[nodiscard]] virtual int updateWithRelations(bool fromForm);
  // On the related file's handler: acts on the records related to the parent's record
  // whose linking fields changed.
  [[nodiscard]] virtual int applyParentUpdate(store::KeyDeclaration* key, IndexedFieldPairs& pairs, uint8_t mode);

  // Fields, in stored order.
  FileHandler* ME = nullptr;
  std::vector<std::unique_ptr<RelationEntry>> RELATIONS;
  RelationHandler* ALIASFILE = nullptr;
  bool USELOGOUT = false;
  int32_t LASTTOUCHED = 0;

 private:
  // Walks the records of this file related to the parent (whose values are in `pairs`) and
  // applies `mode` for a delete or an update of the parent.
  [[nodiscard]] int walkRelated(store::KeyDeclaration* key, IndexedFieldPairs& pairs, uint8_t mode, bool forDelete);
  // The positions of the related records, in key order (record order without a key).
  [[nodiscard]] int collectRelated(store::KeyDeclaration* key, IndexedFieldPairs& pairs, uint8_t mode, bool forDelete,
                     std::vector<std::string>& found);
  [[nodiscard]] int cascadeDeleteCurrent();
  // After this file's record had its linking fields changed: carries the change on and
  // stores the record.
  [[nodiscard]] int updateAfterLinkChange();
  // Fails a walk step whose failure the file handler recorded: the transaction is rolled
  // back, then the failure is shown.
  [[nodiscard]] int reportAfterRollback();
  int keyNumberOf(const store::KeyDeclaration* key) const;
  std::vector<std::unique_ptr<ValueRef>> linkRefs_;  // the fields named by addRelation
};

}  // namespace qv::framework
