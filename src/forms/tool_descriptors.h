// The descriptor function of every tool tab, one per tool, each defined in
// forms/<module>_form.cpp beside nothing else of its tab.
#pragma once

#include <functional>

#include "documents/batch_documents.h"
#include "documents/generate_docs.h"
#include "forms/descriptor.h"

namespace veltara::forms {

// Each takes the tool operation its run calls: the real one unless a test
// gives a recorder.
using GenerateDocsTool = std::function<decltype(generate_docs::generate_docs_from_template)>;
using BatchDocumentsTool = std::function<decltype(batch_documents::processing_create_batch_documents)>;

// Tab 7, documents from a template.
Descriptor generate_docs_descriptor(GenerateDocsTool tool = generate_docs::generate_docs_from_template);
// Tab 8, documents from a folder of templates.
Descriptor batch_documents_descriptor(BatchDocumentsTool tool = batch_documents::processing_create_batch_documents);

}  // namespace veltara::forms
