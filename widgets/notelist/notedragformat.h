// SPDX-License-Identifier: MIT
#pragma once

/**
 * The drag format of note ids, shared by the note list (the drag source) and the
 * notebook sidebar (the drop target): the note id as UTF-8 bytes with no framing, one id
 * per drag, and no other format offered beside it.
 */
namespace NoteDragFormat {

inline constexpr char MimeType[] = "application/x-zentrio-note-id";

} // namespace NoteDragFormat
