#pragma once

class PageRegistry;

// The send-and-receive page and the meta-types of a transfer's start.
void installSendReceivePage(PageRegistry& registry);
