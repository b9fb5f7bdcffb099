// Calls to the two programs as a scanner's page makes them: fields in
// Windows-1252, the device in the "dispositivo" cookie, the answer read as
// Windows-1252 text and, when it is one, as a JSON document.

import { codificarFormulario, decodificarCp1252 } from "./cp1252.js";

// Where each action reads its fields: the query string or the posted body.
const POR_QUERY = new Set([
  "reservas/reservaCargoDocumentos",
  "reservas/salidasCargoDocumentos",
  "reservas/getCantidadDeArticulosEnCaja",
  "ingresos/cargoDocumentos",
  "ingresos/getCantidadDeArticulosEnCaja",
  "ingresos/getCantidadDePickeosDeDispositivo",
]);

// The actions that store or remove something. Each call of one carries a key
// of its own in the "Idempotency-Key" header; when no answer comes (a lost
// connection, no answer in time) the same request goes again with the same
// key, and the program, which stored it at most once, answers the repeat
// with what it answered the first time.
const ESCRITURAS = new Set([
  "reservas/resSalvoLineaPickeo",
  "reservas/borrar_pickeos",
  "ingresos/salvoLinea",
  "ingresos/borro_linea",
]);
// Sends of a writing call after the first one that got no answer.
const REENVIOS = 2;
// How long a call waits for its answer; past it the call counts as unanswered.
const ESPERA_MS = 30000;

// A key no other call of any device repeats: 128 random bits in hexadecimal.
// (crypto.getRandomValues works on pages served over plain HTTP too.)
export function nuevaClave() {
  const bytes = crypto.getRandomValues(new Uint8Array(16));
  return Array.from(bytes, (b) => b.toString(16).padStart(2, "0")).join("");
}

// One answer: what was asked, the HTTP status, the text and the document.
// `documento` is null when the text is not JSON (the failure page, or a
// server that is not ours); `falla` says why when nothing came back.
// `sinRespuesta` lists why each earlier send of the same request (same key)
// got no answer it could keep; `repetida` says the send answered repeated an
// earlier one.
export class Respuesta {
  constructor(pedido, status, texto, documento, falla, sinRespuesta = [], repetida = false) {
    this.pedido = pedido;
    this.status = status;
    this.texto = texto;
    this.documento = documento;
    this.falla = falla;
    this.sinRespuesta = sinRespuesta;
    this.repetida = repetida;
  }

  // Whether this answer came to a repeat of a request sent before.
  get reenviada() {
    return this.sinRespuesta.length > 0;
  }

  // Whether the request may still have been stored by an earlier send: no
  // answer came, or a repeat met a database failure (400, or the failure
  // page). On a cluster a repeat can meet its own earlier send still running
  // on another node and lose to it, answering 400 although the earlier one
  // stored the save: the next repeat with the same key gets its answer.
  get pendiente() {
    return this.status === 0 ||
      (this.repetida && Boolean(this.pedido.clave) && (this.status === 500 || this.error?.codigo === 400));
  }

  // The error members every JSON answer carries; code 0 means no error.
  get error() {
    const d = this.documento;
    if (!d) {
      return null;
    }
    return {
      codigo: Number(d.codigo),
      detalle: d.detalle,
      detener: d.detener,
      redireccionar: d.redireccionar,
    };
  }

  get correcta() {
    return this.status === 200 && this.error !== null && this.error.codigo === 0;
  }
}

// Numbers keep the text the program wrote ("48.00" stays "48.00"), so the
// page shows them exactly as the answer words them.
function leerJson(texto) {
  try {
    const valor = JSON.parse(texto, (_clave, v, contexto) =>
      typeof v === "number" ? (contexto?.source ?? String(v)) : v);
    return valor !== null && typeof valor === "object" ? valor : null;
  } catch {
    return null;
  }
}

// One send of a request: its status and text, or why no answer came.
async function enviar(url, opciones) {
  try {
    const r = await fetch(url, { ...opciones, signal: AbortSignal.timeout(ESPERA_MS) });
    return { status: r.status, texto: decodificarCp1252(await r.arrayBuffer()) };
  } catch (e) {
    return { falla: e?.name === "TimeoutError" ? `sin respuesta en ${ESPERA_MS / 1000} s` : String(e) };
  }
}

// A request ready to send: method, URL, body and, for a writing action, its
// key. It is plain data, so that a save waiting on the device (cola.js) keeps
// it as it was first built and sends it again byte for byte, key included.
export function pedidoDe(programa, accion, campos = {}) {
  const ruta = `${programa}/${accion}`;
  const formulario = codificarFormulario(campos);
  const porQuery = POR_QUERY.has(ruta);
  return {
    programa,
    accion,
    metodo: porQuery ? "GET" : "POST",
    url: "/" + ruta + (porQuery && formulario ? "?" + formulario : ""),
    cuerpo: porQuery ? "" : formulario,
    clave: ESCRITURAS.has(ruta) ? nuevaClave() : "",
  };
}

// Sends `pedido`. Never throws: a failed exchange is an answer with status 0.
// A writing action whose answer is still pending (no answer, or a repeat that
// met a database failure) is sent again, with its key, up to `reenvios` times.
// `yaEnviado` says an earlier call sent it already.
export async function enviarPedido(pedido, reenvios = REENVIOS, yaEnviado = false) {
  const cabeceras = pedido.metodo === "POST" ? { "Content-Type": "application/x-www-form-urlencoded" } : {};
  if (pedido.clave) {
    cabeceras["Idempotency-Key"] = pedido.clave;
  }
  const opciones = {
    method: pedido.metodo,
    credentials: "same-origin",
    cache: "no-store",
    headers: cabeceras,
    ...(pedido.metodo === "POST" ? { body: pedido.cuerpo } : {}),
  };
  const sinRespuesta = [];
  for (;;) {
    const repetida = yaEnviado || sinRespuesta.length > 0;
    const envio = await enviar(pedido.url, opciones);
    const respuesta = envio.falla === undefined
      ? new Respuesta(pedido, envio.status, envio.texto, leerJson(envio.texto), null, sinRespuesta, repetida)
      : new Respuesta(pedido, 0, "", null, envio.falla, sinRespuesta, repetida);
    if (!respuesta.pendiente || !pedido.clave || sinRespuesta.length >= reenvios) {
      return respuesta;
    }
    sinRespuesta.push(envio.falla ?? `HTTP ${envio.status}` + (respuesta.error ? `, error ${respuesta.error.codigo}` : ""));
  }
}

// Runs `accion` of `programa` ("reservas" or "ingresos") with `campos`.
export function llamar(programa, accion, campos = {}) {
  return enviarPedido(pedidoDe(programa, accion, campos));
}

// The device cookie. Names go into the cookie as typed, so only characters
// a cookie can carry are accepted.
export function dispositivoActual() {
  for (const par of document.cookie.split(";")) {
    const [nombre, ...resto] = par.trim().split("=");
    if (nombre === "dispositivo") {
      return resto.join("=");
    }
  }
  return "";
}

export function nombreDispositivoValido(nombre) {
  return /^[\x21-\x7e]+$/.test(nombre) && !/[;,"\\]/.test(nombre);
}

export function elegirDispositivo(nombre) {
  document.cookie = `dispositivo=${nombre}; path=/; SameSite=Strict; max-age=31536000`;
}
