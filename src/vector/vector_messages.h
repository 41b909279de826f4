// Messages that more than one unit of the vector files shows.
#pragma once

#include "general/message_boxes.h"
#include "messages/general.h"

#include <cstdint>
#include <string>

// The message and the line of a ".vec" text where the text stopped being understood, in one box.
template <typename... A> void MostraErrorLinia(uint16_t missatge, unsigned long linia, const A &...a)
{
    std::string text = FormataMissatge(missatge, a...);
    if (!text.empty() && text.back() != '\n') text += '\n';
    text += FormataMissatge(msg_general::Format_incomprensible_VEC_linia_lu, linia);
    MostraError(text.c_str());
}
