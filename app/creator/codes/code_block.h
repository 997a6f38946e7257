#pragma once

#include <QByteArray>
#include <QList>
#include <QSharedDataPointer>

#include <iterator>
#include <string_view>
#include <vector>

class Code;

// A listing's codes, kept compactly: every text in one UTF-8 buffer and one
// fixed-size row per code. "No limit" brings a hundred thousand codes, and
// a view shows a handful of them at a time, so a Code (three strings of its
// own) is made only for the row asked for. Copies share the rows until one
// of them changes.
class CodeBlock {
public:
    CodeBlock();
    explicit CodeBlock(const QList<Code> &codes);
    CodeBlock(const CodeBlock &);
    CodeBlock &operator=(const CodeBlock &);
    ~CodeBlock();

    qsizetype size() const;
    bool isEmpty() const { return size() == 0; }

    // The code in this row, whole. The row must exist.
    Code at(qsizetype row) const;
    qint64 idAt(qsizetype row) const;
    bool usedAt(qsizetype row) const;
    // One text of the row, as UTF-8, valid while the block is unchanged.
    std::string_view codeAt(qsizetype row) const;
    std::string_view createdAt(qsizetype row) const;
    std::string_view userAt(qsizetype row) const;
    QList<Code> toList() const;

    // Room for this many codes with this many bytes of text, ahead of
    // appending them.
    void reserve(qsizetype rows, qsizetype textBytes);
    // Texts in UTF-8, valid: they are kept as they come.
    void append(qint64 id, std::string_view code, std::string_view created, bool used, std::string_view user);
    void append(const Code &code);
    // Copies `count` rows of `from`, starting at `first`, into this row.
    void insert(qsizetype row, const CodeBlock &from, qsizetype first, qsizetype count);
    void remove(qsizetype row, qsizetype count);
    // Puts that row of `from` in this row.
    void replace(qsizetype row, const CodeBlock &from, qsizetype fromRow);
    void setUsed(qsizetype row, bool used);

    // Whether this row and that row of `other` hold the same code, texts
    // and flag included.
    bool sameAt(qsizetype row, const CodeBlock &other, qsizetype otherRow) const;

    friend bool operator==(const CodeBlock &a, const CodeBlock &b);

    // Walks the codes whole, for code that wants each of them.
    class const_iterator {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = Code;
        using difference_type = qsizetype;
        using pointer = void;
        using reference = Code;

        const_iterator(const CodeBlock *block, qsizetype row)
            : m_block(block)
            , m_row(row)
        {
        }
        Code operator*() const;
        const_iterator &operator++()
        {
            ++m_row;
            return *this;
        }
        friend bool operator==(const const_iterator &a, const const_iterator &b) { return a.m_row == b.m_row; }

    private:
        const CodeBlock *m_block;
        qsizetype m_row;
    };
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size()}; }

private:
    struct Data;
    QSharedDataPointer<Data> d;
};
