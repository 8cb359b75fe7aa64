// The skin message between the panel (the UI) and the plug-in, in one
// place: the UI asks for the kept skin with a patch:Get and announces a
// chosen one with a patch:Set; the plug-in answers a Get, and tells of a
// restored skin, with a patch:Set. The property is the plug-in's skin URI
// and the value an atom:Path. The panel's chosen size travels the same way
// as a patch:Set of the size property with an atom:Int (0 to 3); a plug-in
// or a state from before the size knows only the skin, and the panel then
// follows the screen. Also here: which variant a URI names.
#pragma once

#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/patch/patch.h>
#include <lv2/urid/urid.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "lv2/ports.h"

namespace sonivex::lv2 {

// The variant whose fragment follows the '#' of `uri` (the plug-in's or,
// for the UI, the plug-in it shows), or nullptr.
inline const Variant* variantForUri(const char* uri) {
    const char* fragment = uri != nullptr ? std::strchr(uri, '#') : nullptr;
    if (fragment == nullptr) return nullptr;
    for (const Variant& v : kVariants)
        if (std::strcmp(fragment + 1, v.fragment) == 0) return &v;
    return nullptr;
}

struct SkinUris {
    LV2_URID atomObject = 0, atomPath = 0, atomUrid = 0, eventTransfer = 0, patchSet = 0, patchGet = 0,
             patchProperty = 0, patchValue = 0, skin = 0, atomInt = 0, panelSize = 0;

    void map(const LV2_URID_Map& m) {
        auto id = [&m](const char* uri) { return m.map(m.handle, uri); };
        atomObject = id(LV2_ATOM__Object);
        atomPath = id(LV2_ATOM__Path);
        atomUrid = id(LV2_ATOM__URID);
        eventTransfer = id(LV2_ATOM__eventTransfer);
        patchSet = id(LV2_PATCH__Set);
        patchGet = id(LV2_PATCH__Get);
        patchProperty = id(LV2_PATCH__property);
        patchValue = id(LV2_PATCH__value);
        skin = id(kSkinPropertyUri);
        atomInt = id(LV2_ATOM__Int);
        panelSize = id(kPanelSizePropertyUri);
    }
};

struct SkinMessage {
    enum Kind { kNone, kGet, kSet, kSetSize } kind = kNone;
    // kSet: the path's characters up to its first zero, not terminated.
    const char* path = nullptr;
    std::size_t length = 0;
    // kSetSize: 0 (follow the screen) to 3.
    int size = 0;
};

// What `atom` says, when it is an object that fits in `size` bytes: any
// patch:Get, a patch:Set of the skin property with a non-empty atom:Path
// value, or one of the size property with an atom:Int of 0 to 3; anything
// else is kNone.
inline SkinMessage readSkinMessage(const SkinUris& u, const LV2_Atom* atom, std::size_t size) {
    SkinMessage m;
    if (atom == nullptr || size < sizeof(LV2_Atom_Object) || atom->type != u.atomObject ||
        sizeof(LV2_Atom) + atom->size > size)
        return m;
    const auto* object = reinterpret_cast<const LV2_Atom_Object*>(atom);
    if (object->body.otype == u.patchGet) {
        m.kind = SkinMessage::kGet;
        return m;
    }
    if (object->body.otype != u.patchSet) return m;
    const LV2_Atom* property = nullptr;
    const LV2_Atom* value = nullptr;
    lv2_atom_object_get(object, u.patchProperty, &property, u.patchValue, &value, 0);
    if (property == nullptr || property->type != u.atomUrid || property->size < sizeof(LV2_URID)) return m;
    const LV2_URID key = reinterpret_cast<const LV2_Atom_URID*>(property)->body;
    if (key == u.panelSize && u.panelSize != 0) {
        if (value == nullptr || value->type != u.atomInt || value->size < sizeof(int32_t)) return m;
        const int32_t n = reinterpret_cast<const LV2_Atom_Int*>(value)->body;
        if (n < 0 || n > 3) return m;
        m.kind = SkinMessage::kSetSize;
        m.size = n;
        return m;
    }
    if (key != u.skin) return m;
    if (value == nullptr || value->type != u.atomPath || value->size == 0) return m;
    m.kind = SkinMessage::kSet;
    m.path = static_cast<const char*>(LV2_ATOM_BODY_CONST(value));
    while (m.length < value->size && m.path[m.length] != '\0') ++m.length;
    return m;
}

// A patch:Set of the skin with `path` (`length` characters), or with a null
// path a patch:Get of it, at the forge's place. Returns the object's
// reference (lv2_atom_forge_deref), 0 when it, or any part of it, does not fit.
inline LV2_Atom_Forge_Ref writeSkinMessage(LV2_Atom_Forge& forge, const SkinUris& u, const char* path,
                                           std::size_t length) {
    LV2_Atom_Forge_Frame frame;
    const LV2_Atom_Forge_Ref object =
        lv2_atom_forge_object(&forge, &frame, 0, path != nullptr ? u.patchSet : u.patchGet);
    if (!object) return 0;
    // Each part may find the buffer full; the answer says whether all fitted,
    // so that a caller can take a partial message back.
    bool whole = lv2_atom_forge_key(&forge, u.patchProperty) != 0 && lv2_atom_forge_urid(&forge, u.skin) != 0;
    if (whole && path != nullptr)
        whole = lv2_atom_forge_key(&forge, u.patchValue) != 0 &&
                lv2_atom_forge_path(&forge, path, static_cast<uint32_t>(length)) != 0;
    lv2_atom_forge_pop(&forge, &frame);
    return whole ? object : 0;
}

// A patch:Set of the panel's size (0 to 3) at the forge's place; 0 when it
// does not fit.
inline LV2_Atom_Forge_Ref writeSizeMessage(LV2_Atom_Forge& forge, const SkinUris& u, int size) {
    LV2_Atom_Forge_Frame frame;
    const LV2_Atom_Forge_Ref object = lv2_atom_forge_object(&forge, &frame, 0, u.patchSet);
    if (!object) return 0;
    const bool whole = lv2_atom_forge_key(&forge, u.patchProperty) && lv2_atom_forge_urid(&forge, u.panelSize) &&
                       lv2_atom_forge_key(&forge, u.patchValue) && lv2_atom_forge_int(&forge, size);
    lv2_atom_forge_pop(&forge, &frame);
    return whole ? object : 0;
}

}  // namespace sonivex::lv2
