/*
 * Builds and owns the allocated strings and lists used by the tool. Failed allocations end the
 * process at once, so callers need not test for NULL. A Text grows through Reserve as parts are
 * appended, until TakeText hands its buffer over and leaves it empty for reuse. A TextList takes
 * over the strings added to it, and FreeTextList releases them together with the array.
 */
#include "Text.h"

#include <stdlib.h>
#include <string.h>
#include <unistd.h>

void* Allocate(size_t size)
{
    /* malloc(0) may return NULL, which would look like a failure, so at least one byte is
       requested. */
    void* p = malloc(size ? size : 1);
    if (!p) _exit(1);
    return p;
}

char* CopyOf(const char* text, size_t size)
{
    char* copy = Allocate(size + 1);
    memcpy(copy, text, size);
    copy[size] = '\0';
    return copy;
}

char* Duplicate(const char* text) { return CopyOf(text, strlen(text)); }

static void Reserve(Text* text, size_t more)
{
    /* Bounding the size keeps the sum below and the doubling of the capacity from wrapping around. */
    if (more > (size_t)-1 / 2 - text->size) _exit(1);
    const size_t needed = text->size + more + 1;
    if (needed <= text->capacity) return;
    /* Doubling keeps repeated small appends cheap: 100 bytes needed in a new text give 64, then
       128. */
    size_t capacity = text->capacity ? text->capacity : 64;
    while (capacity < needed) capacity *= 2;
    char* grown = realloc(text->data, capacity);
    if (!grown) _exit(1);
    text->data = grown;
    text->capacity = capacity;
}

void Append(Text* text, const char* part, size_t size)
{
    Reserve(text, size);
    memcpy(text->data + text->size, part, size);
    text->size += size;
    text->data[text->size] = '\0';
}

void AppendString(Text* text, const char* part) { Append(text, part, strlen(part)); }

void AppendBlanks(Text* text, size_t count)
{
    Reserve(text, count);
    memset(text->data + text->size, ' ', count);
    text->size += count;
    text->data[text->size] = '\0';
}

char* TakeText(Text* text)
{
    /* A Text that never grew has no buffer, so an empty string is allocated; the caller can free
       the result either way. */
    char* data = text->data ? text->data : Duplicate("");
    text->data = NULL;
    text->size = text->capacity = 0;
    return data;
}

void AddToList(TextList* list, char* item)
{
    /* Keeps the byte count passed to realloc from overflowing. */
    if (list->count >= (size_t)-1 / (2 * sizeof(char*))) _exit(1);
    char** grown = realloc(list->items, (list->count + 1) * sizeof(char*));
    if (!grown) _exit(1);
    list->items = grown;
    list->items[list->count++] = item;
}

void FreeTextList(TextList* list)
{
    for (size_t i = 0; i < list->count; ++i) free(list->items[i]);
    free(list->items);
    list->items = NULL;
    list->count = 0;
}

static char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? (char)(c - 'A' + 'a') : c; }

char* Lowered(const char* text)
{
    char* copy = Duplicate(text);
    for (char* p = copy; *p; ++p) *p = AsciiLower(*p);
    return copy;
}

void ToUpper(char* text)
{
    for (char* p = text; *p; ++p)
        if (*p >= 'a' && *p <= 'z') *p = (char)(*p - 'a' + 'A');
}

int StartsWith(const char* text, const char* prefix)
{
    return strncmp(text, prefix, strlen(prefix)) == 0;
}

static int IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

char* Trimmed(const char* text, size_t size)
{
    size_t b = 0, e = size;
    while (b < e && IsBlank(text[b])) ++b;
    while (e > b && IsBlank(text[e - 1])) --e;
    return CopyOf(text + b, e - b);
}
