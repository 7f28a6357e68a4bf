#ifndef SENSORCONTROLLER_SRC_XMLTEXT_H
#define SENSORCONTROLLER_SRC_XMLTEXT_H

// Every style text reaches TinyXML through here.

class TiXmlDocument;

// Parses a UTF-8 text (null: the empty text) into the document; the caller
// checks Error(). TinyXML takes a multi-byte character whole even when the
// text ends inside it, and so steps over the terminator and reads on past
// the buffer: a text that ends inside a character is handed over as a copy
// that ends at the text's first zero byte and has zero bytes behind, on
// which such a step lands. Any other text is parsed where it lies.
void parseXmlText(TiXmlDocument& p_objDoc, const char* p_szText);

#endif
