// Damaged copies of the shipped German translation: each is either passed
// over when the languages are listed, or it loads and every text of the
// program can be looked up in it without a crash.

#include <QFile>
#include <QTranslator>
#include <QWidget>
#include <QXmlStreamReader>

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "FormFixture.h"
#include "TempDir.h"
#include "app/LanguagePack.h"
#include "app/TranslationFileCheck.h"
#include "foundation/Prjconst.h"

namespace {

using apptest::ReadFile;
using apptest::WriteFile;

struct Lookup {
  QByteArray context, source, comment;
};

// Every text the translation holds, as the program looks it up.
std::vector<Lookup> LookupsOf(const char* tsFile) {
  QFile file(QString::fromLatin1(tsFile));
  if (!file.open(QIODevice::ReadOnly)) return {};
  QXmlStreamReader xml(&file);
  std::vector<Lookup> lookups;
  QByteArray context;
  Lookup current;
  while (!xml.atEnd()) {
    if (!xml.readNextStartElement()) {
      if (xml.isEndElement() && xml.name() == QLatin1String("message")) lookups.push_back(current);
      continue;
    }
    if (xml.name() == QLatin1String("name")) {
      context = xml.readElementText().toUtf8();
    } else if (xml.name() == QLatin1String("message")) {
      current = Lookup{context, {}, {}};
    } else if (xml.name() == QLatin1String("source")) {
      current.source = xml.readElementText().toUtf8();
    } else if (xml.name() == QLatin1String("comment")) {
      current.comment = xml.readElementText().toUtf8();
    }
  }
  return lookups;
}

// Copies of the file with 1 to 40 bytes changed, half of them within its
// first sixteenth (block headers and the hash table), every fifth also cut short.
std::vector<std::string> DamagedCopies(const std::string& good, int count) {
  std::mt19937 random(20261215);
  std::vector<std::string> copies;
  for (int i = 0; i < count; ++i) {
    std::string copy = good;
    const size_t span = i % 2 == 0 ? copy.size() : copy.size() / 16;
    const int changes = 1 + static_cast<int>(random() % 40);
    for (int c = 0; c < changes; ++c) copy[random() % span] = static_cast<char>(random() % 256);
    if (i % 5 == 4) copy.resize(random() % copy.size());
    copies.push_back(std::move(copy));
  }
  return copies;
}

// Bytes that end exactly where an unreadable page begins: a lookup reading
// past them faults at once instead of reading whatever lies there.
class GuardedBytes {
 public:
  explicit GuardedBytes(const std::string& bytes) {
    const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    span_ = (bytes.size() + page - 1) / page * page + page;
    base_ = static_cast<char*>(
        ::mmap(nullptr, span_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    if (base_ == MAP_FAILED) {
      base_ = nullptr;
      return;
    }
    ::mprotect(base_ + span_ - page, page, PROT_NONE);
    data_ = base_ + span_ - page - bytes.size();
    std::memcpy(data_, bytes.data(), bytes.size());
  }
  ~GuardedBytes() {
    if (base_) ::munmap(base_, span_);
  }
  GuardedBytes(const GuardedBytes&) = delete;
  GuardedBytes& operator=(const GuardedBytes&) = delete;
  const uchar* data() const { return reinterpret_cast<const uchar*>(data_); }

 private:
  char* base_ = nullptr;
  char* data_ = nullptr;
  size_t span_ = 0;
};

class LanguageFileDamageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    good_ = ReadFile(TK_SHIPPED_DE_QM);
    lookups_ = LookupsOf(TK_SHIPPED_DE_TS);
    ASSERT_GT(good_.size(), 1000u);
    ASSERT_GT(lookups_.size(), 100u);
  }
  std::string good_;
  std::vector<Lookup> lookups_;
};

TEST_F(LanguageFileDamageTest, TheShippedFileIsSoundAndTranslatesEveryText) {
  ASSERT_TRUE(CompiledTranslationSound(good_));
  const GuardedBytes bytes(good_);
  QTranslator translator;
  ASSERT_TRUE(translator.load(bytes.data(), static_cast<int>(good_.size())));
  for (const Lookup& l : lookups_)
    EXPECT_FALSE(translator.translate(l.context, l.source, l.comment).isEmpty()) << l.source.data();
}

// Through the program's own path: listing the languages, switching to the
// copy, and looking up every caption and every message in it.
TEST_F(LanguageFileDamageTest, ADamagedCopyIsPassedOverOrTranslatesWithoutACrash) {
  TempDir dir;
  const QString folder = QString::fromStdString(dir.path());
  const std::string file = dir / "prog.de.qm";
  int listed = 0;
  int refused = 0;
  const std::vector<std::string> copies = DamagedCopies(good_, 300);
  for (size_t i = 0; i < copies.size(); ++i) {
    WriteFile(file, copies[i]);
    QWidget window;
    LanguagePack pack(&window);
    pack.Initialize(folder, QStringLiteral("prog"), QString());
    if (pack.Languages().size() < 2) {
      ++refused;
      continue;
    }
    ++listed;
    ASSERT_TRUE(pack.SwitchTo(QStringLiteral("de"))) << "copy " << i;
    for (const Lookup& l : lookups_) (void)pack.Translate(QString::fromUtf8(l.source));
    for (int m = 0; m < kMessageCount; ++m) (void)LoadMessage(static_cast<Msg>(m));
  }
  // Both kinds occur, or the copies test nothing.
  EXPECT_GT(listed, 0);
  EXPECT_GT(refused, 0);
}

// Whatever the check lets through stays inside its bytes at every lookup.
TEST_F(LanguageFileDamageTest, ACopyTheCheckPassesIsLookedUpWithinItsBytes) {
  for (const std::string& copy : DamagedCopies(good_, 300)) {
    if (!CompiledTranslationSound(copy)) continue;
    const GuardedBytes bytes(copy);
    QTranslator translator;
    if (!translator.load(bytes.data(), static_cast<int>(copy.size()))) continue;
    for (const Lookup& l : lookups_) {
      (void)translator.translate(l.context, l.source, l.comment);
      (void)translator.translate(l.context, l.source);
      (void)translator.translate("", l.source);
    }
  }
  // Damage to the structure itself is refused.
  const struct {
    const char* what;
    size_t at;
    char byte;
  } breaks[] = {
      {"magic", 0, 0x3d},
      {"first block's length", 18, 0x7f},
      {"hash table's length", 24, 0x01},
  };
  for (const auto& b : breaks) {
    std::string copy = good_;
    copy[b.at] = b.byte;
    EXPECT_FALSE(CompiledTranslationSound(copy)) << b.what;
  }
  EXPECT_FALSE(CompiledTranslationSound(good_.substr(0, good_.size() - 1)));
  EXPECT_FALSE(CompiledTranslationSound(good_ + '\0'));
}

// A compiled translation built by hand: one message, "Hello" in context
// "Ctx" translated as "Hallo", with the hash the lookup finds it by.
struct TinyTranslation {
  std::string translation = std::string("\0H\0a\0l\0l\0o", 10);  // UTF-16, big-endian
  uint32_t hashOffset = 0;                                       // where its record starts
  std::string extraBlocks;

  static std::string Be32(uint32_t v) {
    return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
  }
  static std::string Item(char tag, const std::string& bytes) {
    return tag + Be32(static_cast<uint32_t>(bytes.size())) + bytes;
  }
  static std::string Block(char tag, const std::string& bytes) { return Item(tag, bytes); }
  // The lookup's hash of source text and comment.
  static uint32_t Hash(const std::string& text) {
    uint32_t h = 0;
    for (const char c : text) {
      h = (h << 4) + static_cast<unsigned char>(c);
      const uint32_t g = h & 0xf0000000u;
      if (g != 0) h ^= g >> 24;
      h &= ~g;
    }
    return h != 0 ? h : 1;
  }
  std::string Bytes() const {
    const std::string record = Item('\x03', translation) + Item('\x06', "Hello") +
                               Item('\x07', "Ctx") + std::string(1, '\x01');
    const std::string magic = "\x3c\xb8\x64\x18\xca\xef\x9c\x95\xcd\x21\x1c\xbf\x60\xa1\xbd\xdd";
    return magic + Block('\x42', Be32(Hash("Hello")) + Be32(hashOffset)) + Block('\x69', record) +
           extraBlocks;
  }
};

// Rules of the check that damaged copies of the shipped file seldom meet,
// each shown on a file that breaks only that rule.
TEST_F(LanguageFileDamageTest, AFileThatBreaksOneRuleIsRefused) {
  {
    const std::string sound = TinyTranslation().Bytes();
    ASSERT_TRUE(CompiledTranslationSound(sound));
    const GuardedBytes bytes(sound);
    QTranslator translator;
    ASSERT_TRUE(translator.load(bytes.data(), static_cast<int>(sound.size())));
    EXPECT_EQ(translator.translate("Ctx", "Hello"), QStringLiteral("Hallo"));
  }
  TinyTranslation oddTranslation;
  oddTranslation.translation += 'x';  // half a UTF-16 unit
  TinyTranslation intoARecord;
  intoARecord.hashOffset = 5;  // inside the record's translation item
  TinyTranslation dependencies;
  // Would load further files by name.
  dependencies.extraBlocks = TinyTranslation::Block(
      '\x96', TinyTranslation::Be32(14) + std::string("\0o\0t\0h\0e\0r\0.\0q\0m", 14));
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"a translation of odd byte length", oddTranslation.Bytes()},
      {"a hash entry that points inside a record", intoARecord.Bytes()},
      {"a dependency block", dependencies.Bytes()},
  };
  for (const auto& c : cases) EXPECT_FALSE(CompiledTranslationSound(c.bytes)) << c.what;
}

// The context table (which the shipped file does not carry): a bucket count,
// bucket offsets, and chains of names that must end inside the table.
TEST_F(LanguageFileDamageTest, TheContextTableIsCheckedChainByChain) {
  const auto withContexts = [this](const std::string& table) {
    const auto n = static_cast<uint32_t>(table.size());
    std::string block = {'\x2f', char(n >> 24), char(n >> 16), char(n >> 8), char(n)};
    return good_ + block + table;
  };
  using namespace std::string_literals;
  const struct {
    const char* what;
    std::string table;
    bool sound;
  } cases[] = {
      {"one bucket, one name",
       "\x00\x01\x00\x01\x00\x00\x08"
       "Captions\x00"s,
       true},
      {"an empty bucket", "\x00\x01\x00\x00"s, true},
      {"no buckets: the lookup divides by zero", "\x00\x00"s, false},
      {"buckets beyond the table", "\x00\x09\x00\x00"s, false},
      {"a chain without its end",
       "\x00\x01\x00\x01\x00\x00\x08"
       "Captions"s,
       false},
      {"a name longer than the table",
       "\x00\x01\x00\x01\x00\x00\x30"
       "Captions\x00"s,
       false},
      {"a bucket pointing past the table", "\x00\x01\x00\x40\x00\x00\x00"s, false},
  };
  for (const auto& c : cases) {
    const std::string file = withContexts(c.table);
    EXPECT_EQ(CompiledTranslationSound(file), c.sound) << c.what;
    if (!c.sound) continue;
    const GuardedBytes bytes(file);
    QTranslator translator;
    ASSERT_TRUE(translator.load(bytes.data(), static_cast<int>(file.size()))) << c.what;
    for (const Lookup& l : lookups_) (void)translator.translate(l.context, l.source, l.comment);
  }
}

}  // namespace
