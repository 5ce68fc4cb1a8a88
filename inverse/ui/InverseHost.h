#pragma once
// What the inverse-modelling window needs of the program's main window: the document windows
// and the program-wide generator state. The main window implements it, so this window does not
// depend on the main window's class.

#include <QList>
#include <cstdint>

class TSampleChildForm;

class TInverseHost {
public:
    virtual ~TInverseHost() = default;
    // The document a run starts on, or nothing.
    virtual TSampleChildForm* ActiveDocument() const = 0;
    virtual QList<TSampleChildForm*> Documents() const = 0;
    // Every document window, while a run holds them.
    virtual void SetDocumentWindowsEnabled(bool enabled) = 0;
    // The program-wide generator state, for drawing run seeds.
    virtual std::int32_t& GeneratorSeed() = 0;
};
