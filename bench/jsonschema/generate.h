#pragma once

// The benchmark's instance generators, shared with the evaluator's differential test so both
// see the same documents for one seed. Each call appends one instance's JSON text.

#include <cstdint>
#include <random>
#include <string>

namespace vorlane::benchdata {

inline int Pick(std::mt19937_64& rng, int n) { return static_cast<int>(rng() % static_cast<uint64_t>(n)); }

// A service of bench/jsonschema/schema.json; about one in ten carries one defect, at a varying
// depth.
inline std::string ServiceInstance(std::mt19937_64& rng, int i) {
  auto pick = [&](int n) { return Pick(rng, n); };
  const char* kinds[] = {"Service", "Job", "Worker"};
  const char* names[] = {"web", "api-gateway", "db", "cache-7", "queue", "front-end", "search"};
  const int defect = pick(10) == 0 ? 1 + pick(8) : 0;
  std::string s = "{\"apiVersion\":\"" + std::string(defect == 1 ? "Vorlane/v1" : "vorlane.dev/v1beta1") + "\"";
  s += ",\"kind\":\"" + std::string(defect == 2 ? "Pod" : kinds[pick(3)]) + "\"";
  s += ",\"metadata\":{\"name\":\"" + std::string(names[pick(7)]) + std::to_string(i % 97) + "\"";
  if (pick(2)) s += ",\"labels\":{\"tier\":\"backend\",\"vorlane.dev/owner\":\"team-" + std::to_string(pick(9)) + "\"}";
  s += "},\"spec\":{\"image\":\"registry.vorlane.dev/app/" + std::string(names[pick(7)]) + ":1." + std::to_string(pick(20)) + "\"";
  s += ",\"replicas\":" + std::to_string(defect == 3 ? 500 : pick(10));
  s += ",\"ports\":[";
  for (int p = 0, n = 1 + pick(3); p < n; ++p) {
    if (p) s += ",";
    s += "{\"name\":\"p" + std::to_string(p) + "\",\"port\":" + std::to_string(defect == 4 ? 70000 : 80 + pick(9000));
    if (pick(2)) s += ",\"protocol\":\"" + std::string(pick(2) ? "TCP" : "UDP") + "\"";
    s += "}";
  }
  s += "],\"env\":{\"LOG_LEVEL\":\"info\",\"" + std::string(defect == 5 ? "bad-key" : "REGION") + "\":\"eu-west-1\"}";
  s += ",\"resources\":{\"cpu\":\"" + std::to_string(100 * (1 + pick(9))) + "m\",\"memory\":\"" +
       std::to_string(128 << pick(4)) + (defect == 6 ? "MB" : "Mi") + "\"}";
  if (pick(2)) s += ",\"storage\":{\"kind\":\"volume\",\"size\":" + std::to_string(defect == 7 ? 0 : 1 + pick(100)) + "}";
  else s += ",\"storage\":{\"kind\":\"bucket\",\"bucket\":\"" + std::string(defect == 8 ? "Bad_Bucket" : "assets") + "\"}";
  s += "}}";
  return s;
}

// A workload of bench/jsonschema/config.schema.json, shaped as Kubernetes writes them: metadata
// with labels, a selector, a pod template with containers (env, ports, resources, mounts) and
// volumes of three kinds. About one in twenty carries one defect, at a varying depth.
inline std::string ConfigDocument(std::mt19937_64& rng, int i) {
  auto pick = [&](int n) { return Pick(rng, n); };
  auto q = [](const std::string& t) { return "\"" + t + "\""; };
  const char* apps[] = {"checkout", "cart", "payments", "search-api", "frontend", "ledger", "mailer", "auth"};
  const char* kinds[] = {"Deployment", "StatefulSet", "DaemonSet"};
  const char* images[] = {"registry.k8s.io/pause:3.9", "ghcr.io/acme/app:1.4.2", "docker.io/library/nginx:1.25",
                          "quay.io/org/worker", "eu.gcr.io/proj/api:v2-rc1"};
  const int defect = pick(20) == 0 ? 1 + pick(12) : 0;
  const std::string app = std::string(apps[pick(8)]) + "-" + std::to_string(i % 53);
  std::string labels = "{\"app.kubernetes.io/name\":" + q(app) + ",\"tier\":\"" + (pick(2) ? "web" : "backend") + "\"";
  if (pick(3) == 0) labels += ",\"release\":\"r" + std::to_string(pick(40)) + "\"";
  labels += "}";
  std::string s = "{\"apiVersion\":\"" + std::string(defect == 1 ? "apps/v2" : "apps/v1") + "\"";
  s += ",\"kind\":" + q(kinds[pick(3)]);
  s += ",\"metadata\":{\"name\":" + q(defect == 2 ? "Bad_Name" : app) + ",\"namespace\":\"prod\",\"labels\":" + labels;
  if (pick(2)) s += ",\"annotations\":{\"deployment.kubernetes.io/revision\":\"" + std::to_string(1 + pick(30)) + "\"}";
  s += "},\"spec\":{\"replicas\":" + std::to_string(defect == 3 ? -1 : 1 + pick(12));
  s += ",\"selector\":{\"matchLabels\":{\"app.kubernetes.io/name\":" + q(app) + "}}";
  switch (pick(3)) {
    case 0:
      s += ",\"strategy\":{\"type\":\"RollingUpdate\",\"maxSurge\":" + (pick(2) ? std::to_string(pick(3)) : q(std::to_string(25 * pick(3)) + "%")) +
           ",\"maxUnavailable\":" + (defect == 4 ? q("one") : std::to_string(pick(2))) + "}";
      break;
    case 1: s += ",\"strategy\":{\"type\":\"" + std::string(defect == 5 ? "Rolling" : "Recreate") + "\"}"; break;
    default: break;
  }
  s += ",\"template\":{\"metadata\":{\"labels\":" + labels + "},\"spec\":{\"containers\":[";
  const int containers = 1 + pick(3);
  for (int c = 0; c < containers; ++c) {
    if (c) s += ",";
    s += "{\"name\":" + q(c == 0 ? std::string("main") : "sidecar-" + std::to_string(c)) + ",\"image\":" + q(images[pick(5)]);
    if (pick(2)) s += ",\"imagePullPolicy\":\"IfNotPresent\"";
    if (pick(2)) s += ",\"args\":[\"--port=8080\",\"--log-level=info\"]";
    s += ",\"env\":[";
    for (int e = 0, n = pick(5); e < n; ++e) {
      if (e) s += ",";
      const std::string var = (defect == 6 && e == 0 ? "1BAD" : "VAR_" + std::to_string(e));
      switch (pick(3)) {
        case 0: s += "{\"name\":" + q(var) + ",\"value\":\"v" + std::to_string(pick(100)) + "\"}"; break;
        case 1:
          s += "{\"name\":" + q(var) + ",\"valueFrom\":{\"secretKeyRef\":{\"name\":\"" + app + "-secrets\",\"key\":\"token\"" +
               (defect == 7 ? ",\"configMapKeyRef\":{}" : "") + "}}}";
          break;
        default:
          s += "{\"name\":" + q(var) + ",\"valueFrom\":{\"configMapKeyRef\":{\"name\":\"settings\",\"key\":\"" +
               (defect == 8 ? "" : "mode") + "\"}}}";
          break;
      }
    }
    s += "],\"ports\":[{\"name\":\"http\",\"containerPort\":" + std::to_string(defect == 9 ? 0 : 8080 + c) +
         ",\"protocol\":\"TCP\"}]";
    s += ",\"resources\":{\"requests\":{\"cpu\":\"" + std::to_string(50 * (1 + pick(10))) + "m\",\"memory\":\"" +
         std::to_string(64 << pick(5)) + (defect == 10 ? "MB" : "Mi") + "\"},\"limits\":{\"cpu\":" +
         (pick(2) ? std::string("0.5") : std::string("\"1\"")) + ",\"memory\":\"1Gi\"";
    if (pick(4) == 0) s += ",\"hugepages-2Mi\":\"" + std::to_string(pick(64)) + "Mi\"";
    s += "}}";
    s += ",\"volumeMounts\":[{\"name\":\"config\",\"mountPath\":\"" + std::string(defect == 11 ? "etc/app" : "/etc/app") +
         "\",\"readOnly\":true}]}";
  }
  s += "],\"volumes\":[{\"name\":\"config\",\"configMap\":{\"name\":\"" + app + "-config\",\"defaultMode\":420}}";
  if (pick(2)) s += ",{\"name\":\"scratch\",\"emptyDir\":{\"medium\":\"Memory\",\"sizeLimit\":\"512Mi\"}}";
  if (pick(3) == 0) {
    s += ",{\"name\":\"data\",\"persistentVolumeClaim\":{\"claimName\":\"" + app + "-data\"}" +
         std::string(defect == 12 ? ",\"emptyDir\":{}" : "") + "}";
  }
  s += "],\"restartPolicy\":\"Always\",\"terminationGracePeriodSeconds\":30";
  if (pick(2)) s += ",\"nodeSelector\":{\"kubernetes.io/os\":\"linux\"}";
  s += "}}}}";
  return s;
}

}  // namespace vorlane::benchdata
