-- Counts every course of the student, not only those of Computer Science
SELECT s.StudentName
FROM Student s JOIN Enrollment e ON e.StudentId = s.StudentId
GROUP BY s.StudentId, s.StudentName
HAVING count(*) >= 3;
