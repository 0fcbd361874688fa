#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

namespace ardenza::profile {

// The bytes of an INI-style profile file, with single-key lookup and
// single-key change. A change touches only the one line it must: every other
// byte of the file stays where it was.
//
// Lines, sections and keys are read as IniLineScanner and IniKeySearch say;
// quotes are ordinary characters and stay part of the value.
class IniDocument {
public:
    explicit IniDocument(QByteArray bytes = {});

    const QByteArray& bytes() const { return bytes_; }

    // The key's value without surrounding blanks; nothing when the section or
    // the key does not exist.
    std::optional<QByteArray> value(QByteArrayView section, QByteArrayView key) const;

    // Writes the key's line anew as "key=value", in its place and with its
    // line end, or adds it at the end of its section, or adds the section at
    // the end of the file. Refuses, and changes nothing, when a name or the
    // value could not be stored on one line and found again (a line break
    // anywhere, an empty name, a key holding '=' or opening like a comment or
    // a section, a section holding ']').
    bool setValue(QByteArrayView section, QByteArrayView key, QByteArrayView value);

private:
    QByteArray bytes_;
};

} // namespace ardenza::profile
