// The page's support section: the wire-trace switch and the device check of each printer, with
// the latest report offered for download. Apart from the rest of the page: it reads the page's
// language from <html lang> and talks to the service's own support routes. Uses call and el of
// admin.js.
'use strict';

(() => {
  const TEXTS = {
    bg: {
      support: 'Поддръжка', trace: 'Запис на обмена с устройствата',
      traceHelp: 'Всеки обмен байт по байт във файла {0}; паролите се заменят със звездички.',
      checks: 'Проверка на устройство', checkHelp: 'Само четене: нищо не се отпечатва и нищо не се записва във фискалната памет.',
      printer: 'Принтер', written: 'Записан', report: 'Доклад', check: 'Провери', checking: 'Проверка…',
      download: 'Изтегли', noReport: 'няма', failed: 'Проверката не успя: {0}', noPrinters: 'Няма открити принтери.',
    },
    en: {
      support: 'Support', trace: 'Trace the exchanges with the devices',
      traceHelp: 'Every exchange byte by byte in the file {0}; passwords are replaced by asterisks.',
      checks: 'Device check', checkHelp: 'Read only: nothing is printed and nothing is written to the fiscal memory.',
      printer: 'Printer', written: 'Written', report: 'Report', check: 'Check', checking: 'Checking…',
      download: 'Download', noReport: 'none', failed: 'The check failed: {0}', noPrinters: 'No printers found.',
    },
  };
  const state = { trace: null, printers: [], reports: {}, busy: {}, errors: {} };

  function t(key, ...args) {
    const lang = TEXTS[document.documentElement.lang] ? document.documentElement.lang : 'bg';
    return (TEXTS[lang][key] ?? key).replace(/\{(\d)\}/g, (m, i) => args[Number(i)] ?? '');
  }

  function render() {
    for (const node of document.querySelectorAll('#support [data-s]')) node.textContent = t(node.dataset.s);
    const box = document.getElementById('trace-on');
    box.checked = Boolean(state.trace && state.trace.on);
    box.disabled = state.trace === null;
    document.getElementById('trace-help').textContent = state.trace ? t('traceHelp', state.trace.file) : '';
    const body = document.querySelector('#checks tbody');
    body.replaceChildren();
    for (const id of state.printers) {
      const row = el('tr');
      row.dataset.printer = id;
      row.append(el('td', 'pid', id));
      const kept = state.reports[id];
      row.append(el('td', 'written', kept ? kept.written.replace('T', ' ') : t('noReport')));
      const link = el('td', 'report');
      if (kept) {
        const a = el('a', 'download', kept.file);
        a.href = '/service/checks/' + encodeURIComponent(kept.file);
        a.setAttribute('download', kept.file);
        a.title = t('download');
        link.append(a);
      }
      if (state.errors[id]) link.append(el('span', 'error', ' ' + t('failed', state.errors[id])));
      row.append(link);
      const button = el('button', 'run-check', state.busy[id] ? t('checking') : t('check'));
      button.type = 'button';
      button.disabled = Boolean(state.busy[id]);
      button.addEventListener('click', () => runCheck(id));
      const cell = el('td');
      cell.append(button);
      row.append(cell);
      body.append(row);
    }
    document.getElementById('no-check-printers').hidden = state.printers.length > 0;
  }

  async function load() {
    const [trace, reports, printers] = await Promise.all([
      call('GET', '/service/trace'), call('GET', '/service/checks'), call('GET', '/printers')]);
    if (trace.status === 200 && trace.json) state.trace = trace.json;
    if (reports.status === 200 && Array.isArray(reports.json)) {
      state.reports = {};
      for (const kept of reports.json) state.reports[kept.printer] = kept;
    }
    if (printers.status === 200 && printers.json) state.printers = Object.keys(printers.json);
    render();
  }

  async function runCheck(id) {
    state.busy[id] = true;
    delete state.errors[id];
    render();
    const reply = await call('POST', '/printers/' + encodeURIComponent(id) + '/check', '');
    delete state.busy[id];
    if (reply.status !== 200 || !reply.json || !reply.json.report) {
      const messages = ((reply.json && reply.json.messages) || []).map((m) => m.text).filter(Boolean);
      state.errors[id] = messages.join('; ') || ('HTTP ' + reply.status);
    }
    await load();
  }

  async function switchTrace(on) {
    const reply = await call('POST', '/service/trace', JSON.stringify({ on }));
    if (reply.status === 200 && reply.json) state.trace = reply.json;
    render();
  }

  document.addEventListener('DOMContentLoaded', () => {
    document.getElementById('trace-on').addEventListener('change', (e) => switchTrace(e.target.checked));
    document.getElementById('refresh-checks').addEventListener('click', load);
    // A printer added, removed or found again shows here too.
    document.addEventListener('printers-loaded', load);
    // The page's language buttons set <html lang>; this section follows.
    new MutationObserver(render).observe(document.documentElement, { attributes: true, attributeFilter: ['lang'] });
    load();
  });
})();
