#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

namespace ardenza {

// The bytes of an INI-style profile file, with single-key lookup and
// single-key change. A change touches only the one line it must: every other
// byte of the file stays where it was.
//
// Reading rules:
// - Lines end in LF or CRLF; the last line may have no end.
// - A line whose first non-blank character is ';' or '#' is a comment.
// - "[name]" starts a section; text after the closing bracket is ignored.
// - "key=value" is a key line of the current section; the first '=' splits it.
//   Lines before the first section belong to none and are never found.
// - Section and key names compare regardless of ASCII letter case; blanks
//   (spaces and tabs) around names and values are not part of them.
// - Quotes are ordinary characters and stay part of the value.
// - Sections of the same name count as one: the first matching key line wins.
class IniDocument {
public:
    explicit IniDocument(QByteArray bytes = {});

    const QByteArray& bytes() const { return bytes_; }

    // The key's value without surrounding blanks; nothing when the section or
    // the key does not exist.
    std::optional<QByteArray> value(QByteArrayView section, QByteArrayView key) const;

    // Replaces the value on the key's own line, or adds the key at the end of
    // its section, or adds the section at the end of the file. Refuses, and
    // changes nothing, when a name or the value could not be stored on one
    // line and found again (a line break anywhere, an empty name, a key
    // holding '=' or opening like a comment or a section, a section holding ']').
    bool setValue(QByteArrayView section, QByteArrayView key, QByteArrayView value);

private:
    QByteArray bytes_;
};

} // namespace ardenza
