#include "code_block.h"

#include "code.h"

#include <QSharedData>

#include <limits>
#include <stdexcept>

namespace {

// One code: its three texts stand one after the other in the text buffer.
struct Row {
    qint64 id = 0;
    // Byte offset of the first text. With 10 bytes in the buffer, appending texts of 2, 4 and 1
    // bytes gives offset 10, and the next row starts at 17.
    qsizetype text = 0;
    quint32 codeSize = 0;
    quint32 createdSize = 0;
    quint32 userSize = 0;
    bool used = false;

    // Widening the first operand makes the whole sum run in qsizetype; in quint32 large sizes
    // could wrap around.
    qsizetype textSize() const { return qsizetype(codeSize) + createdSize + userSize; }
};

quint32 sizeOf(std::string_view text)
{
    // Rows hold 32-bit sizes, so a longer text is refused rather than cut short.
    if (text.size() > std::numeric_limits<quint32>::max())
        throw std::length_error("a code's text is larger than a code block keeps");
    return quint32(text.size());
}

std::string_view view(const QByteArray &bytes)
{
    return {bytes.constData(), std::size_t(bytes.size())};
}

} // namespace

struct CodeBlock::Data : QSharedData {
    QByteArray texts;
    std::vector<Row> rows;

    std::string_view textOf(const Row &row) const
    {
        // One view covers all three texts because they are adjacent, so a copy needs one append
        // and keeps the row's sizes.
        return {texts.constData() + row.text, std::size_t(row.textSize())};
    }

    // `from` counts from the start of this row's text, not from the start of the buffer.
    std::string_view field(const Row &row, qsizetype from, quint32 size) const
    {
        return {texts.constData() + row.text + from, size};
    }
    std::string_view code(const Row &row) const { return field(row, 0, row.codeSize); }
    std::string_view created(const Row &row) const { return field(row, row.codeSize, row.createdSize); }
    std::string_view user(const Row &row) const
    {
        return field(row, qsizetype(row.codeSize) + row.createdSize, row.userSize);
    }
};

CodeBlock::CodeBlock()
    : d(new Data)
{
}

CodeBlock::CodeBlock(const QList<Code> &codes)
    : CodeBlock()
{
    for (const Code &code : codes)
        append(code);
}

// Defaulted here, where Data is complete, because the shared pointer needs the whole type to copy
// or delete it. A copy only adds a reference.
CodeBlock::CodeBlock(const CodeBlock &) = default;
CodeBlock &CodeBlock::operator=(const CodeBlock &) = default;
CodeBlock::~CodeBlock() = default;

qsizetype CodeBlock::size() const
{
    return qsizetype(d->rows.size());
}

Code CodeBlock::at(qsizetype row) const
{
    const Row &r = d->rows[std::size_t(row)];
    Code code;
    code.id = r.id;
    code.code = QString::fromUtf8(d->code(r));
    code.created = QString::fromUtf8(d->created(r));
    code.used = r.used;
    code.user = QString::fromUtf8(d->user(r));
    return code;
}

std::string_view CodeBlock::codeAt(qsizetype row) const
{
    return d->code(d->rows[std::size_t(row)]);
}

std::string_view CodeBlock::createdAt(qsizetype row) const
{
    return d->created(d->rows[std::size_t(row)]);
}

std::string_view CodeBlock::userAt(qsizetype row) const
{
    return d->user(d->rows[std::size_t(row)]);
}

qint64 CodeBlock::idAt(qsizetype row) const
{
    return d->rows[std::size_t(row)].id;
}

bool CodeBlock::usedAt(qsizetype row) const
{
    return d->rows[std::size_t(row)].used;
}

QList<Code> CodeBlock::toList() const
{
    QList<Code> codes;
    codes.reserve(size());
    for (qsizetype row = 0; row < size(); ++row)
        codes.append(at(row));
    return codes;
}

void CodeBlock::reserve(qsizetype rows, qsizetype textBytes)
{
    d->rows.reserve(std::size_t(rows));
    d->texts.reserve(textBytes);
}

void CodeBlock::append(qint64 id, std::string_view code, std::string_view created, bool used, std::string_view user)
{
    // The row is built before the buffer grows: the current size is where its text will begin, and
    // a text that is too long throws while the block is still unchanged.
    Row row{id, d->texts.size(), sizeOf(code), sizeOf(created), sizeOf(user), used};
    d->texts.append(code.data(), qsizetype(code.size()));
    d->texts.append(created.data(), qsizetype(created.size()));
    d->texts.append(user.data(), qsizetype(user.size()));
    d->rows.push_back(row);
}

void CodeBlock::append(const Code &code)
{
    // The temporary byte arrays live until the full call ends, so the views into them hold while
    // the texts are copied.
    append(code.id, view(code.code.toUtf8()), view(code.created.toUtf8()), code.used, view(code.user.toUtf8()));
}

void CodeBlock::insert(qsizetype row, const CodeBlock &from, qsizetype first, qsizetype count)
{
    if (count <= 0)
        return;
    // Read before this block changes: `from` may be this very block.
    const CodeBlock source = from;
    // Dereferencing detaches. `source` holds a reference too, so when `from` is this block the
    // writes go to a fresh copy and the views into `source` survive the buffer growing.
    Data &data = *d;
    std::vector<Row> added(source.d->rows.begin() + first, source.d->rows.begin() + first + count);
    for (Row &r : added) {
        const std::string_view text = source.d->textOf(r);
        // Only the offset changes: a 7-byte text copied into a buffer of 100 bytes gets offset
        // 100, and the next one 107.
        r.text = data.texts.size();
        data.texts.append(text.data(), qsizetype(text.size()));
    }
    data.rows.insert(data.rows.begin() + row, added.begin(), added.end());
}

void CodeBlock::remove(qsizetype row, qsizetype count)
{
    // The texts of removed rows stay in the buffer until the block is
    // replaced: removing is for a list on its way to a new one.
    auto &rows = d->rows;
    // The end is exclusive: row 2 with count 3 drops rows 2, 3 and 4. Offsets of the remaining
    // rows stay right because the buffer is not touched.
    rows.erase(rows.begin() + row, rows.begin() + row + count);
}

void CodeBlock::replace(qsizetype row, const CodeBlock &from, qsizetype fromRow)
{
    const CodeBlock source = from;
    Row r = source.d->rows[std::size_t(fromRow)];
    const std::string_view text = source.d->textOf(r);
    Data &data = *d;
    // The new text goes to the end even if it would fit over the old one, whose bytes stay behind
    // unreferenced.
    r.text = data.texts.size();
    data.texts.append(text.data(), qsizetype(text.size()));
    data.rows[std::size_t(row)] = r;
}

void CodeBlock::setUsed(qsizetype row, bool used)
{
    d->rows[std::size_t(row)].used = used;
}

bool CodeBlock::sameAt(qsizetype row, const CodeBlock &other, qsizetype otherRow) const
{
    const Row &a = d->rows[std::size_t(row)];
    const Row &b = other.d->rows[std::size_t(otherRow)];
    // Sizes must match as well as bytes: "ab" with "c" and "a" with "bc" both join to "abc".
    // Offsets are left out, since equal codes may lie at different places in their buffers.
    return a.id == b.id && a.used == b.used && a.codeSize == b.codeSize && a.createdSize == b.createdSize
        && a.userSize == b.userSize && d->textOf(a) == other.d->textOf(b);
}

bool operator==(const CodeBlock &a, const CodeBlock &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype row = 0; row < a.size(); ++row)
        if (!a.sameAt(row, b, row))
            return false;
    return true;
}

Code CodeBlock::const_iterator::operator*() const
{
    return m_block->at(m_row);
}
