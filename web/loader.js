// SPDX-License-Identifier: MIT
// Fetches the module's WebAssembly with its progress shown, for the module's
// instantiateWasm hook: the page shows how much has come while the module loads. A fetch
// or a compilation that fails is handed to onFailure (the module would wait for ever).
export function instantiateWithProgress(url, onProgress, onFailure) {
  return (imports, receive) => {
    (async () => {
      const response = await fetch(url);
      if (!response.ok) throw new Error(`${url}: ${response.status} ${response.statusText}`);
      // The length is the bytes on the wire; a compressed response gives more than that.
      const total = Number(response.headers.get('Content-Length')) || 0;
      const encoded = (response.headers.get('Content-Encoding') || 'identity') !== 'identity';
      const reader = response.body.getReader();
      const chunks = [];
      let length = 0;
      for (;;) {
        const { done, value } = await reader.read();
        if (done) break;
        chunks.push(value);
        length += value.length;
        onProgress(total > 0 && !encoded ? Math.min(1, length / total) : null);
      }
      const bytes = new Uint8Array(length);
      let at = 0;
      for (const chunk of chunks) {
        bytes.set(chunk, at);
        at += chunk.length;
      }
      const { instance, module } = await WebAssembly.instantiate(bytes, imports);
      receive(instance, module);
    })().catch(onFailure);
    return {};
  };
}
