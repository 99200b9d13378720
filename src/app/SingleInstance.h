#pragma once
// One running copy per user: the first start holds a lock file and listens on a
// local socket in the user's runtime folder; a later start finds the lock
// taken, asks the running copy to come to the front, and ends.

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>

#include <memory>

class SingleInstance : public QObject {
  Q_OBJECT
 public:
  // folder: where the lock file and the socket live; empty means the user's
  // runtime folder.
  explicit SingleInstance(const QString& name, const QString& folder = QString(),
                          QObject* parent = nullptr);
  ~SingleInstance() override;

  // True when this is the first copy (it now listens); false when another copy
  // runs (it has been asked to come to the front).
  bool Acquire();

 signals:
  void ActivationRequested();

 private:
  QString lockPath_;
  QString socketPath_;
  std::unique_ptr<QLockFile> lock_;
  std::unique_ptr<QLocalServer> server_;
};
