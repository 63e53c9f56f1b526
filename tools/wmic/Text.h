/* Texts for the property-query stand-in. It is built against a small C
 * library so that each of its many starts costs little; these few helpers
 * stand in for what a larger library would give.
 *
 * Memory that runs out ends the tool with status 1 and no output: the client
 * then sees a failed query, as it would from the Windows tool. */
#ifndef WMIC_TEXT_H
#define WMIC_TEXT_H

#include <stddef.h>

/* A growing text, always zero-terminated once anything was added. */
typedef struct {
    char* data;
    size_t size;
    size_t capacity;
} Text;

/* A list of allocated texts. */
typedef struct {
    char** items;
    size_t count;
} TextList;

void* Allocate(size_t size);
char* CopyOf(const char* text, size_t size);
char* Duplicate(const char* text);

void Append(Text* text, const char* part, size_t size);
void AppendString(Text* text, const char* part);
void AppendBlanks(Text* text, size_t count);
/* The text built, handed over to the caller; "" when nothing was added. */
char* TakeText(Text* text);

void AddToList(TextList* list, char* item);
void FreeTextList(TextList* list);

/* ASCII case folding, as the Windows tool compares names. */
char* Lowered(const char* text);
void ToUpper(char* text);
int StartsWith(const char* text, const char* prefix);

/* The text without blanks (space, tab, line ends) at either end. */
char* Trimmed(const char* text, size_t size);

#endif
